#!/usr/bin/env bash
# Runs the tests as test.sh does, on a machine kept busy: one busy loop per core beside
# three times as many tests at once as cores (fewer where free memory is short). Tests
# must pass like this too. Arguments go to CTest, e.g. -R to pick tests, --repeat
# until-fail:10 to repeat them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Set up and built before the load starts: only the tests run beside it.
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT
for _ in $(seq "$(nproc)"); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done
start=$(date +%s)
status=0
OSKELU_TEST_JOBS_PER_CORE="${OSKELU_TEST_JOBS_PER_CORE:-3}" bash "$root/scripts/test.sh" "$@" || status=$?
took=$(($(date +%s) - start))
echo "stress: tests took $((took / 60)) min $((took % 60)) s; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
