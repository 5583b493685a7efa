#!/bin/bash
# Both programs started without a display and without --unattended: one
# line on stderr that says so and how to run unattended, a failure status,
# and no wait. With --unattended they run as before.
#   no_display_test.sh TAVLORUN TAVLODESK
set -u
run=$1
desk=$2
work=$(mktemp -d /tmp/tavlo-nodisplay-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# status of PROGRAM ARGS... run without a display; its stderr in $work/err.
headless() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TAVLO_UNATTENDED \
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=dummy \
    timeout 60 "$@" >"$work/out" 2>"$work/err" </dev/null
}

for program in "$run missing.tvp" "$desk --root $work/manager"; do
  read -r -a command <<<"$program"
  name=$(basename "${command[0]}")
  status=0
  (cd "$work" && headless "${command[@]}") || status=$?
  if [ "$status" -eq 124 ]; then
    fail "$name waited without a display"
    continue
  fi
  [ "$status" -ne 0 ] || fail "$name ended with 0 without a display"
  [ "$(grep -c '' "$work/err")" -eq 1 ] || fail "$name wrote more or less than one line: $(cat "$work/err")"
  grep -q "^$name: no display" "$work/err" || fail "$name did not say there is no display: $(cat "$work/err")"
  grep -q -- "--unattended" "$work/err" || fail "$name did not say how to run unattended: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$name wrote to stdout: $(cat "$work/out")"
done

# Unattended, nothing is said about a display.
status=0
(cd "$work" && headless "$desk" --unattended --root "$work/manager") || status=$?
[ "$status" -eq 0 ] || fail "TavloDesk --unattended ended with $status: $(cat "$work/err")"
(cd "$work" && headless "$run" --unattended missing.tvp) || status=$?
[ "$status" -ne 124 ] || fail "TavloRun --unattended waited"
grep -q "no display" "$work/err" && fail "TavloRun --unattended complained of the display"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: without a display both programs say so and end"
