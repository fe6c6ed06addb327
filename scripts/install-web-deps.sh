#!/bin/sh
# Installs the Debian packages the web build and its test need: emscripten
# (which brings Node.js and acorn) and chromium for the headless test.
set -eu
PACKAGES="emscripten chromium"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
