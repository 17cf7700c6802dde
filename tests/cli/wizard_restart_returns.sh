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
build=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
mkdir -p "$HOME/Applications" && cp -a "$build" "$HOME/Applications/Orvelline.app" || { echo "FAIL: no install"; exit 1; }
installed=$(cd "$HOME/Applications/Orvelline.app" && pwd -P)
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || exit 1
"$simmac" revoke ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
style=stepper
[ "$mode" = checklist ] && style=checklist
"$simmac" defaults write com.zentrova.orvelline QVPermissionWizardStyle string $style || exit 1
trap 'end_own_app "$simmac"' EXIT
fail() {
  echo "FAIL: $1"
  "$simmac" windows | awk '$2 == "layer" && $3 != 25'
  grep QVPermissionWizard "$log" 2>/dev/null | tail -20
  exit 1
}
pid_now() { own_app_pid "$simmac"; }
started() { app=$(pid_now); [ -n "$app" ]; }
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
own_windows() { "$simmac" windows | awk -v pid="$app" '$2 == "layer" && $3 == 0 && $4 == "pid" && $5 == pid'; }
wizard_open() { own_windows | grep -q 'Orvelline Permissions'; }
wizard_id() { own_windows | grep 'Orvelline Permissions' | awk '{ print $1; exit }'; }
shows() { id=$(wizard_id); [ -n "$id" ] && "$simmac" controls "$id" | grep -qF "$1"; }
open_settings() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
settings_open() { own_windows | grep -q 'Orvelline Settings'; }
press_in_wizard() { id=$(wizard_id); [ -n "$id" ] && "$simmac" press "$1" --window "$id" >/dev/null; }
restarted() { now=$(pid_now); [ -n "$now" ] && [ "$now" != "$first" ]; }
relauncher_gone() { ! pgrep -f "kill -0 $first " >/dev/null; }

"$simmac" open "$installed" || fail "open refused the app"
wait_for 240 started || fail "the app did not start"
wait_for 240 logo_on_bar || fail "the app did not come to the bar"
first=$app
wait_for 60 open_settings || fail "the logo menu has no Settings… row"
wait_for 60 settings_open || fail "no settings window opened"
"$simmac" press "General" --role row >/dev/null || fail "no General row"
"$simmac" press "Review…" >/dev/null || fail "no Review… button in General"
wait_for 60 wizard_open || fail "Review… opened no permission window"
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
