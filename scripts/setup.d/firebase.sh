#!/usr/bin/env bash
# Installs the account emulator the tests run (npm firebase-tools, pinned) into
# .cache/firebase-tools, outside version control. Only its offline Identity
# Toolkit emulator is used; it downloads nothing when it starts.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
version="15.37.0"
dest="${OSKELU_FIREBASE_TOOLS_DIR:-$repo/.cache/firebase-tools}"
stamp="$dest/.version"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -x "$dest/node_modules/.bin/firebase" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "firebase: npm is missing (scripts/packages.txt)" >&2; exit 1; }
mkdir -p "$dest"
echo "firebase: installing firebase-tools $version (a few minutes)"
for attempt in 1 2 3; do
  if npm install --prefix "$dest" --no-save --no-audit --no-fund --ignore-scripts --loglevel=error \
    "firebase-tools@$version" >/dev/null; then
    break
  fi
  [ "$attempt" = 3 ] && { echo "firebase: npm could not install firebase-tools@$version" >&2; exit 1; }
  sleep 5
done
echo "$version" > "$stamp"
