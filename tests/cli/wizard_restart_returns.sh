#!/bin/bash
# wizard_restart_returns.sh SIMMAC EXE stepper|checklist|quit: an installed
# copy with Accessibility held; a person opens it, opens the permission
# window from Settings ("Review…") and, at Screen Recording, switches the app
# on in System Settings. Only a fresh copy sees that grant, so the app
# restarts quietly.
#   stepper:   ("Get Started", the Screen Recording step) the window comes
#              back by itself on the step after it, "Step 3 of 3" (Location).
#   checklist: the checklist notices the grant, restarts, and comes back with
#              the row ticked.
#   quit:      the person quits the new copy at once; once the relauncher
#              has ended, the app is not running.
simmac=$1; exe=$2; mode=$3
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_lib.sh"
"$simmac" revoke ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
style=stepper
[ "$mode" = checklist ] && style=checklist
"$simmac" defaults write com.zentrova.orvelline QVPermissionWizardStyle string $style || exit 1
fail() {
  echo "FAIL: $1"
  "$simmac" windows | awk '$2 == "layer" && $3 != 25'
  grep QVPermissionWizard "$log" 2>/dev/null | tail -20
  exit 1
}
relauncher_gone() { ! pgrep -f "kill -0 $first " >/dev/null; }

open_copy
review
if [ $style = stepper ]; then
  wait_for 30 press_in_wizard "Get Started" || fail "no Get Started"
  wait_for 30 shows "Step 2 of 3" || fail "Get Started did not open the Screen Recording step"
fi
wait_for 30 press_in_wizard "Open Screen Recording Settings" || fail "no Open Screen Recording Settings"
"$simmac" settings add ScreenCapture "$installed" >/dev/null || fail "System Settings took no app"
wait_for 120 restarted || fail "the app did not restart for the grant"
app=$now

if [ "$mode" = quit ]; then
  adopt_own_app "$app" && signal_process "$app" TERM || fail "the new copy could not be asked to quit"
  gone() { [ ! -d "/proc/$app" ]; }
  wait_for 60 gone || fail "the new copy did not quit"
  wait_for 60 relauncher_gone || fail "the relauncher is still running"
  [ -z "$(pid_now)" ] || fail "the app came back after the person quit it"
  echo PASS
  exit 0
fi

# The new process starts in the background; the window comes back unasked.
wait_for 120 logo_on_bar || fail "the restarted app did not come to the bar"
wait_for 60 wizard_open || fail "the permission window did not come back after the restart"
if [ $style = stepper ]; then
  wait_for 30 shows "Step 3 of 3" || fail "the permission window is not on the Location step: $("$simmac" controls "$(wizard_id)")"
else
  wait_for 30 shows "Open Location Settings" || fail "the checklist is not shown: $("$simmac" controls "$(wizard_id)")"
  ! shows "Open Screen Recording Settings" || fail "the Screen Recording row did not tick: $("$simmac" controls "$(wizard_id)")"
fi
echo PASS
