#!/bin/sh
# Start-up and fling figures of the desktop home, under Xvfb with a private keyring.
#   bench/startup/run.sh <build folder>
set -eu
build=$(cd "$1" && pwd)
run=$(mktemp -d /tmp/oskelu-bench-XXXXXX)
trap 'rm -rf "$run"' EXIT
chmod 700 "$run"
export XDG_RUNTIME_DIR="$run" XDG_CURRENT_DESKTOP=GNOME
cd "$build/bin"
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  sleep 1
  xvfb-run -a -s "-screen 0 1280x720x24" ./startup_bench'
