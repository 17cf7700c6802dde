#!/bin/bash
# permission_demos_shown.sh SIMMAC EXE: both permission demos show their
# windows on the simulated Mac's screen while they run: the checklist demo
# its wizard window, the drag demo its helper panel, whose placement is read
# from what the window server shows.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; "$simmac" windows; cat "$HOME/demo.log" 2>/dev/null; exit 1; }
"$simmac" host model VirtualMac2,1 >/dev/null || exit 1
listed() { "$simmac" windows | grep -q "$1\$"; }
# A demo is shown to a person: it comes forward as a regular app does, so the
# guard that keeps build self tests from taking the focus is not armed.
unset QV_SELFTEST_FOCUS_GUARD

QV_PERMISSION_WIZARD_STYLE=checklist "$exe" --permission-lint --checklist-demo >"$HOME/demo.log" 2>&1 & demo=$!
trap 'end_process $demo "the demo" || exit 1' EXIT
wait_for 120 listed " Orvelline Permissions" || fail "the checklist demo's window is not on the screen"
"$simmac" screen "$HOME/checklist.png" >/dev/null || fail "no picture of the screen"
wait $demo; code=$?
[ "$code" = 0 ] || fail "the checklist demo exited $code"
grep -q '^{"demo":"checklist","ids":\["accessibility","screen","location"\]' "$HOME/demo.log" || fail "no start line"

# The test Mac holds Accessibility for the app from the start; the drag demo
# without a grant needs it gone.
"$simmac" tccutil reset Accessibility com.zentrova.orvelline >/dev/null || fail "the grant was not reset"
QV_DRAG_DEMO=1 "$exe" --permission-lint --drag-demo accessibility --seconds 4 >"$HOME/demo.log" 2>&1 & demo=$!
wait_for 120 listed " Orvelline drag helper" || fail "the drag demo's panel is not on the screen"
wait $demo; code=$?
[ "$code" = 3 ] || fail "the drag demo without a grant exited $code"
grep -q '"panel":\[' "$HOME/demo.log" || fail "no tick saw the published panel"
grep -q '"placement":"off"' "$HOME/demo.log" && fail "the published panel sat off System Settings"
grep -q '"verdict":"no grant in the run"' "$HOME/demo.log" || fail "no verdict line"
echo PASS
