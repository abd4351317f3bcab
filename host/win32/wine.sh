#!/usr/bin/env bash
# Wine for the Windows host's tests.
#   wine.sh setup <prefix>          make a fresh prefix (no Mono or Gecko prompts,
#                                   windows without a display)
#   wine.sh run <prefix> <exe> ...  run a program in it
#   wine.sh cleanup <prefix>        stop its server and remove it
#   wine.sh test <folder> <exe> ... all three in a new prefix inside <folder>, so
#                                   runs that overlap never share one
set -euo pipefail
command="$1"
prefix="$2"
shift 2
self="${BASH_SOURCE[0]}"

if [ "$command" = test ]; then
  mkdir -p "$prefix"
  own="$(mktemp -d "$prefix/wineprefix.XXXXXX")"
  trap 'bash "$self" cleanup "$own"' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  bash "$self" setup "$own"
  status=0
  bash "$self" run "$own" "$@" || status=$?
  exit "$status"
fi

export WINEPREFIX="$prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

case "$command" in
  setup)
    if [ -n "$(ls -A "$prefix" 2>/dev/null)" ]; then
      wineserver -k 2>/dev/null || true
    fi
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    start=$(date +%s%N)
    # The first program creates the prefix. Its desktop process started with
    # the default graphics driver, so the server is restarted once the null
    # driver is set.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver -w
    # One server for the whole run; it ends on its own a minute after the last
    # program if cleanup never comes.
    # Detached from our output: whoever reads it would otherwise wait for the
    # server to end.
    wineserver -p60 </dev/null >/dev/null 2>&1
    elapsed=$((($(date +%s%N) - start) / 1000000))
    echo "wine prefix ready in $((elapsed / 1000)).$((elapsed % 1000 / 100)) s"
    ;;
  run)
    [ -d "$prefix/drive_c" ] || { echo "no Wine prefix at $prefix: run setup first" >&2; exit 1; }
    # Wine's own helper processes (desktop, services) outlive the program and
    # would hold a pipe on our output open; they get a file instead.
    output="$(mktemp)"
    trap 'rm -f "$output"' EXIT
    status=0
    wine "$@" >"$output" 2>&1 </dev/null || status=$?
    cat "$output"
    exit "$status"
    ;;
  cleanup)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
    ;;
  *)
    echo "usage: $0 setup|run|cleanup <prefix> [exe args...] | test <folder> <exe> [args...]" >&2
    exit 2
    ;;
esac
