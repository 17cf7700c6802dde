#!/bin/bash
# wizard_revoked_screen.sh SIMMAC EXE: an installed copy holding
# Accessibility and Screen Recording; the person opens the permission window
# from Settings ("Review…"), where Screen Recording is ticked, then switches
# it off in System Settings. macOS reads that grant once per process, so
# the row says a reopen shows the change and offers it, also after Done and
# Review… again; "Quit and Reopen" starts a new copy, whose window asks for
# Screen Recording again.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
build=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
mkdir -p "$HOME/Applications" && cp -a "$build" "$HOME/Applications/Orvelline.app" || { echo "FAIL: no install"; exit 1; }
installed=$(cd "$HOME/Applications/Orvelline.app" && pwd -P)
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || exit 1
"$simmac" grant ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
trap 'end_own_app "$simmac"' EXIT
note="Turned off in System Settings. Orvelline sees the change once it reopens."
fail() {
  echo "FAIL: $1"
  "$simmac" windows | awk '$2 == "layer" && $3 != 25'
  id=$(wizard_id); [ -n "$id" ] && "$simmac" controls "$id"
  grep QVPermissionWizard "$log" 2>/dev/null | tail -20
  exit 1
}
pid_now() { own_app_pid "$simmac"; }
started() { app=$(pid_now); [ -n "$app" ]; }
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
own_windows() { "$simmac" windows | awk -v pid="$app" '$2 == "layer" && $3 == 0 && $4 == "pid" && $5 == pid'; }
wizard_open() { own_windows | grep -q 'Orvelline Permissions'; }
wizard_gone() { ! wizard_open; }
wizard_id() { own_windows | grep 'Orvelline Permissions' | awk '{ print $1; exit }'; }
controls() { id=$(wizard_id); [ -n "$id" ] && "$simmac" controls "$id"; }
shows() { controls | grep -qF "$1"; }
# The checklist is up and the Screen Recording row is ticked (it has no button).
screen_ticked() { c=$(controls) && grep -qF 'Open Location Settings' <<<"$c" &&
  ! grep -qF 'Open Screen Recording Settings' <<<"$c" && ! grep -qF 'Quit and Reopen' <<<"$c"; }
screen_offers_reopen() { c=$(controls) && grep -qF "$note" <<<"$c" && grep -qF 'Quit and Reopen' <<<"$c" &&
  ! grep -qF 'Open Screen Recording Settings' <<<"$c"; }
screen_asks() { c=$(controls) && grep -qF 'Open Screen Recording Settings' <<<"$c" && ! grep -qF "$note" <<<"$c" &&
  ! grep -qF 'Quit and Reopen' <<<"$c"; }
open_settings() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
settings_open() { own_windows | grep -q 'Orvelline Settings'; }
review() {
  settings_open || wait_for 60 open_settings || fail "the logo menu has no Settings… row"
  wait_for 60 settings_open || fail "no settings window opened"
  "$simmac" press "General" --role row >/dev/null || fail "no General row"
  "$simmac" press "Review…" >/dev/null || fail "no Review… button in General"
  wait_for 60 wizard_open || fail "Review… opened no permission window"
}
press_in_wizard() { id=$(wizard_id); [ -n "$id" ] && "$simmac" press "$1" --window "$id" >/dev/null; }
restarted() { now=$(pid_now); [ -n "$now" ] && [ "$now" != "$first" ]; }

"$simmac" open "$installed" || fail "open refused the app"
wait_for 240 started || fail "the app did not start"
wait_for 240 logo_on_bar || fail "the app did not come to the bar"
first=$app
review
wait_for 60 screen_ticked || fail "Screen Recording is not ticked while held"

"$simmac" revoke ScreenCapture com.zentrova.orvelline >/dev/null || fail "revoke refused"
wait_for 30 screen_offers_reopen || fail "the row does not say that a reopen shows the revocation"
press_in_wizard "Done" || fail "no Done"
wait_for 30 wizard_gone || fail "Done left the permission window open"
review
wait_for 30 screen_offers_reopen || fail "opened again, the row does not offer the reopen"

press_in_wizard "Quit and Reopen" || fail "no Quit and Reopen"
wait_for 120 restarted || fail "Quit and Reopen did not start a new copy"
app=$now
wait_for 120 logo_on_bar || fail "the reopened app did not come to the bar"
wizard_open || review
wait_for 30 screen_asks || fail "the reopened copy does not ask for Screen Recording"
echo PASS
