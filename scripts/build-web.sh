#!/bin/sh
# Builds the disk as a static web directory: build-web/site (index.html,
# the page's scripts, tavren.js, tavren.wasm, tavren.data). The native build
# (build/) makes the data files and generated headers it packs.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-web-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tavren
# Debian's emscripten finds its JavaScript parser (acorn) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S app/web -B build-web -DTAVREN_NATIVE_BUILD="$PWD/build" >/dev/null
cmake --build build-web -j"$(nproc)"
