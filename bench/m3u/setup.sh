#!/bin/sh
# Installs the reference JavaScript parser for the M3U benchmark: setup.sh <dir>
set -eu
dir=${1:?usage: setup.sh <dir>}
mkdir -p "$dir"
if [ ! -d "$dir/node_modules/iptv-playlist-parser" ]; then
  npm install --silent --no-audit --no-fund --prefix "$dir" iptv-playlist-parser >/dev/null
fi
