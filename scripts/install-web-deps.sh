#!/bin/sh
# Installs the Debian packages the web build and its test need: emscripten
# (which brings Node.js and acorn) and chromium for the headless test.
set -eu
PACKAGES="emscripten chromium"
"$(dirname "$0")/apt-install.sh" $PACKAGES
