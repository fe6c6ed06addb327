#!/bin/sh
# Runs a command on an X server of its own (Xvfb, installed first when it is
# missing and this is root) with SDL's dummy sound driver. Exit status 77
# (skipped) when no X server can be had.
set -u
if ! command -v Xvfb >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null 2>&1; }
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "no Xvfb here and no way to install it: skipped"
  exit 77
fi
numberfile=$(mktemp)
# -displayfd: the server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
server=$!
i=0
while [ ! -s "$numberfile" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
display=$(cat "$numberfile")
rm -f "$numberfile"
if [ -z "$display" ]; then
  kill "$server" 2>/dev/null
  echo "Xvfb did not start: skipped"
  exit 77
fi
DISPLAY=":$display" SDL_AUDIODRIVER=dummy WAYLAND_DISPLAY= "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
