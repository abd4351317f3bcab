#!/usr/bin/env bash
# wine.sh test: overlapping runs in one folder get a prefix each, each removes only
# its own, and the program's exit code is passed on. Stand-ins for wine and
# wineserver stand in for Wine.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/wine" <<'FAKE'
#!/usr/bin/env bash
mkdir -p "$WINEPREFIX/drive_c"
[ "$1" = reg ] && exit 0
echo "$WINEPREFIX" >>"$FAKE_WINE_LOG"
# Still running when the other run sets up: its prefix must stay.
sleep 1
[ -d "$WINEPREFIX/drive_c" ] || { echo "the prefix went away under the program"; exit 3; }
exit "${FAKE_EXIT:-0}"
FAKE
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"
export PATH="$work/bin:$PATH" FAKE_WINE_LOG="$work/log"
folder="$work/prefixes"

fail() { echo "FAILED: $*"; exit 1; }

bash "$script" test "$folder" first.exe & first=$!
sleep 0.3
bash "$script" test "$folder" second.exe & second=$!
wait "$first" || fail "the first run failed"
wait "$second" || fail "the second run failed"
[ "$(sort -u "$work/log" | wc -l)" -eq 2 ] || fail "the runs shared a prefix: $(cat "$work/log")"
[ -z "$(ls -A "$folder")" ] || fail "prefixes left behind: $(ls -A "$folder")"

status=0
FAKE_EXIT=5 bash "$script" test "$folder" failing.exe || status=$?
[ "$status" -eq 5 ] || fail "exit code $status instead of the program's 5"
[ -z "$(ls -A "$folder")" ] || fail "a failed run left its prefix"
echo "wine.sh: 3 checks passed"
