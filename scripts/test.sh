#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OSKELU_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
# Tests that need a display get a private X server; the rest run offscreen.
cd "$build"
exec xvfb-run -a -s "-screen 0 2560x1440x24" \
  ctest --output-on-failure -j "${OSKELU_TEST_JOBS:-${OSKELU_JOBS:-$(nproc)}}" "$@"
