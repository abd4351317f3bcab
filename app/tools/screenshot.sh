#!/bin/sh
# Test only: pictures of the desktop screens for people to look at. Starts the program
# under Xvfb on a temporary home folder holding one playlist served from loopback, in
# the given theme and language, clicks its way to each screen and saves
# <output>/<screen>-<theme>-<language>.png: parental (the question after the first
# load), home, player (the page over the home), mini (the mini player), sort, playlists, form, form-errors, splash-locked (another holder keeps
# the channel box), empty.
#   app/tools/screenshot.sh <build folder> <output folder> [light|dark] [language code]
set -eu
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
theme=${3:-light}
lang=${4:-en}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/oskelu-screens-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/www" "$work/run"
chmod 700 "$work/run"
cp "$here/screenshot_playlist.m3u" "$work/www/list.m3u"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/run" XDG_CURRENT_DESKTOP=GNOME
export SHOT_OUT="$out" SHOT_NAME="$theme-$lang" SHOT_BIN="$build/bin/oskelu"
dbus-run-session -- sh -c '
  set -eu
  printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  sleep 1
  python3 -m http.server '"$port"' --bind 127.0.0.1 --directory "'"$work/www"'" >/dev/null 2>&1 &
  server=$!
  sleep 1
  "'"$build"'/bin/oskelu_seed_library" "$HOME" "http://127.0.0.1:'"$port"'/list.m3u" '"$theme"' '"$lang"'
  xvfb-run -a -s "-screen 0 1280x720x24" sh -c "
    shot() { sleep 1.5; import -window root \"\$SHOT_OUT/\$1-\$SHOT_NAME.png\"; }
    click() { xdotool mousemove \$1 \$2 click 1; }
    \"\$SHOT_BIN\" & app=\$!
    sleep 5
    shot parental
    xdotool key Escape
    shot home
    click 640 135; sleep 0.5; click 400 195; shot player
    click 38 46; shot mini
    click 1258 636; sleep 0.5
    click 640 135
    click 1208 32; shot sort
    xdotool key Escape; sleep 0.5
    click 1252 32; shot playlists
    click 1180 676; shot form
    xdotool key Return Return; shot form-errors
    kill \$app; wait \$app || true
    flock \"\$HOME/Documents/channels.lock\" sleep 8 & holder=\$!
    sleep 0.5
    \"\$SHOT_BIN\" & app=\$!
    sleep 4; import -window root \"\$SHOT_OUT/splash-locked-\$SHOT_NAME.png\"
    kill \$app; wait \$holder
    rm -rf \"\$HOME/Documents\"
    \"\$SHOT_BIN\" & app=\$!
    sleep 4; shot empty
    kill \$app; wait \$app || true"
  kill $server
'
echo "screenshots in $out"
