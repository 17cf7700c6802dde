#!/bin/bash
# permission_shot.sh SIMMAC EXE: the wizard's live shot window driven by name
# as a person does it: "Get Started" opens the first permission's page, its
# skip links walk to the done page and "Back" goes one page back; the
# person's own skip list stays untouched. The shot activates the app, so it
# runs with the focus guard off, as a person runs it.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
env -u QV_SELFTEST_FOCUS_GUARD QV_PERMISSION_WIZARD_STYLE=stepper "$exe" --permission-shot summary \
  >>"$TMPDIR/app.log" 2>&1 & app=$!
trap 'end_process $app "the app" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" windows; "$simmac" controls; cat "$TMPDIR/app.log"; exit 1; }
on_screen() { "$simmac" windows | grep -q ' Orvelline Permissions$'; }
shows() { "$simmac" controls | grep -q -- "$1"; }
press() { "$simmac" press "$@" >/dev/null || fail "could not press $*"; }

wait_for 120 on_screen || fail "no window titled Orvelline Permissions"
wait_for 30 shows 'button  *"Get Started"' || fail "the summary has no Get Started"
press "Get Started"
wait_for 30 shows 'text  *"Step 1 of 3"' || fail "Get Started did not open the first page"
shows 'button  *"Open Accessibility Settings"' || fail "the Accessibility page has no button for its pane"
press "Skip for now"
wait_for 30 shows 'text  *"Step 2 of 3"' || fail "Skip for now did not move on"
press "Skip"
wait_for 30 shows 'text  *"Step 3 of 3"' || fail "Skip did not move on to Location"
press "Skip"
wait_for 30 shows 'button  *"Done"' || fail "the last Skip did not open the done page"
press "Back"
wait_for 30 shows 'text  *"Step 3 of 3"' || fail "Back did not go one page back"
! "$simmac" defaults read com.zentrova.orvelline QVPermissionWizard.skipped.orvelline >/dev/null 2>&1 ||
  fail "the shot's skips reached the person's skip list"
echo PASS
