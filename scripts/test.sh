#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OSKELU_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
# Twice as many tests as cores (OSKELU_TEST_JOBS_PER_CORE): most of a test's time is spent
# waiting on sockets, timers and child processes. At most one per GiB of free memory: the
# largest (sanitizer copies of the end-to-end tests) peak just under 1 GiB.
jobs=$((${OSKELU_TEST_JOBS_PER_CORE:-2} * $(nproc)))
mem_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
if [ "${mem_gib:-0}" -lt "$jobs" ]; then jobs=$((mem_gib > 1 ? mem_gib : 1)); fi
# Tests that need a display get a private X server; the rest run offscreen.
cd "$build"
jobs="${OSKELU_TEST_JOBS:-${OSKELU_JOBS:-$jobs}}"
echo "test.sh: $jobs tests at once"
exec xvfb-run -a -s "-screen 0 2560x1440x24" ctest --output-on-failure -j "$jobs" "$@"
