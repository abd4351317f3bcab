#!/usr/bin/env bash
# Sets up, builds and starts Oskelu on the current display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Oskelu needs a display: run it inside a desktop session (DISPLAY or WAYLAND_DISPLAY unset)." >&2
  exit 2
fi
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${OSKELU_BUILD_DIR:-$root/build}/bin/oskelu" "$@"
