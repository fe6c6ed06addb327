#!/bin/sh
# Builds the web directory and serves it on 127.0.0.1 (PORT, default 8642):
# prints the page's address as its one line and serves until stopped.
set -eu
cd "$(dirname "$0")/.."
log=$(mktemp)
if ! ./scripts/build-web.sh >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "run-web.sh: the build failed" >&2
  exit 1
fi
rm -f "$log"
exec node app/web/serve.mjs build-web/site "${PORT:-8642}"
