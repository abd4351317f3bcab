#!/bin/sh
# Builds the M3U benchmark, generates its 100,000-entry input, runs our parser
# and the reference parser, and prints the figures.
#   bench/m3u/run.sh [build-dir]
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${TMPDIR:-/tmp}/oskelu-bench}
[ -f "$build/build.ninja" ] || cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target m3u_bench -j4 >/dev/null
work=$build/bench/m3u
mkdir -p "$work"
"$src/bench/m3u/setup.sh" "$work/node"
"$build/bin/m3u_bench" generate "$work/playlist.m3u" 100000
"$build/bin/m3u_bench" "$work/playlist.m3u" "$work/node"
