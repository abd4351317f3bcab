#!/usr/bin/env bash
# Installs the npm package castv2 (pinned) into .cache/cast-peer: the receiver
# side the cast tests talk to (testing/cast/receiver.js). Node.js and npm come
# from Debian when the machine has none.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
version="0.1.10"
dest="${OSKELU_CAST_PEER_DIR:-$repo/.cache/cast-peer}"
stamp="$dest/.version"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -d "$dest/node_modules/castv2" ]; then
  exit 0
fi
# Without the peer only the cast tests fail (saying why): the set-up goes on.
skip() {
  echo "cast peer: $1; the cast tests will fail" >&2
  exit 0
}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends nodejs npm ||
    skip "Node.js and npm could not be installed"
fi
mkdir -p "$dest"
npm install --prefix "$dest" --no-save --no-audit --no-fund --ignore-scripts "castv2@$version" >/dev/null ||
  skip "npm could not fetch castv2@$version"
echo "$version" > "$stamp"
echo "cast peer: castv2 $version in $dest"
