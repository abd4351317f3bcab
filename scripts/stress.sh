#!/usr/bin/env bash
# Runs the tests as test.sh does, on a machine kept busy: five busy loops per core beside
# three times as many tests at once as cores (fewer where free memory is short), a load of
# seven to eight per core. Tests must pass like this too. OSKELU_STRESS_ROUNDS runs the whole
# set that many times in a row (stopping at the first failure); OSKELU_STRESS_BUSY_PER_CORE
# sets the busy loops. Arguments go to CTest, e.g. -R to pick tests, --repeat until-fail:10
# to repeat them.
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
for _ in $(seq $((${OSKELU_STRESS_BUSY_PER_CORE:-5} * $(nproc)))); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done
# The one-minute load, sampled while the tests run: the load they really had.
samples="$(mktemp)"
(while :; do cut -d' ' -f1 /proc/loadavg >>"$samples"; sleep 15; done) &
busy+=("$!")
# Every step runs slower here: the tests' wait caps grow with it (a cap only decides how
# long a failing wait takes to fail).
export OSKELU_TEST_PATIENCE="${OSKELU_TEST_PATIENCE:-3}"
rounds="${OSKELU_STRESS_ROUNDS:-1}"
status=0
for round in $(seq "$rounds"); do
  start=$(date +%s)
  OSKELU_TEST_JOBS_PER_CORE="${OSKELU_TEST_JOBS_PER_CORE:-3}" bash "$root/scripts/test.sh" "$@" || status=$?
  took=$(($(date +%s) - start))
  # The first minute is the load still rising: left out of the figures.
  load=$(tail -n +5 "$samples" | sort -n | awk '{ v[NR] = $1; s += $1 } END {
    if (NR) printf "median %.1f, lowest %.1f, mean %.1f", v[int((NR + 1) / 2)], v[1], s / NR; else printf "not sampled" }')
  echo "stress: round $round of $rounds took $((took / 60)) min $((took % 60)) s on $(nproc) cores; one-minute load after its first minute: $load"
  : >"$samples"
  [ "$status" = 0 ] || break
done
exit "$status"
