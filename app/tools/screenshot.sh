#!/bin/sh
# Test only: starts the program under Xvfb on a temporary home folder holding one
# playlist served from loopback, and captures the home screen, then the splash's
# error view while another holder keeps the channel box locked.
#   app/tools/screenshot.sh <build folder> <output folder>
set -eu
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/oskelu-shot-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/www" "$work/run"
chmod 700 "$work/run"
cp "$here/screenshot_playlist.m3u" "$work/www/list.m3u"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/run" XDG_CURRENT_DESKTOP=GNOME
dbus-run-session -- sh -c '
  set -eu
  printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  sleep 1
  python3 -m http.server '"$port"' --bind 127.0.0.1 --directory "'"$work/www"'" >/dev/null 2>&1 &
  server=$!
  sleep 1
  "'"$build"'/bin/oskelu_seed_library" "$HOME" "http://127.0.0.1:'"$port"'/list.m3u"
  xvfb-run -a -s "-screen 0 1300x760x24" sh -c "
    \"'"$build"'/bin/oskelu\" & app=\$!
    sleep 5; import -window root \"'"$out"'/home.png\"
    kill \$app; wait \$app
    # Another holder keeps the channel box: the splash shows the error view.
    flock \"\$HOME/Documents/channels.lock\" sleep 8 & holder=\$!
    sleep 0.5
    \"'"$build"'/bin/oskelu\" & app=\$!
    sleep 4; import -window root \"'"$out"'/splash-locked.png\"
    kill \$app; wait \$holder"
  kill $server
'
echo "screenshots in $out"
