#!/bin/sh
# Builds everything and runs the tests. Arguments go to cmake's configure
# step (CI: -DTAVREN_WERROR=ON).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
