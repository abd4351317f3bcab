#!/bin/sh
# Test only: pictures of the desktop screens for people to look at. Runs the screenshot
# tool's cases (app/tools/screens_*.cpp) under Xvfb, each starting the program on a
# loopback playlist in a temporary home, and saves <output>/<shot>-<theme>-<language>.png.
#   app/tools/screens.sh <build folder> <output folder> [light|dark] [language code] [case filter]
# The filter picks cases by name (e.g. "Home" or "Home:Playlists"); all by default.
set -eu
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
filter=${5:-*}
filter=$(printf '%s' "$filter" | sed 's/\([^:]*\)/Screens.\1/g')
OSKELU_SHOTS="$out" OSKELU_SHOT_THEME="${3:-light}" OSKELU_SHOT_LANG="${4:-en}" QT_QPA_PLATFORM=xcb \
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$build/bin/oskelu_screens" --gtest_filter="$filter"
