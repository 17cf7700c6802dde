#!/bin/bash
# wizard_not_over_settings.sh SIMMAC EXE: on a fresh Mac (Accessibility and
# Screen Recording granted, Location never asked) the app opened as the
# system opens it brings no permission window over the Settings window a
# person opens from the logo menu and presses through: Settings is the
# app's only window once the launch look has decided.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
# The fixture's bar has no room for the battery and the weather beside every item.
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
own_pid() { "$simmac" apps | awk '$3 == "com.zentrova.orvelline" { print $1; exit }'; }
stop() { p=$(own_pid); [ -z "$p" ] || kill -TERM "$p" 2>/dev/null; }
trap stop EXIT
fail() { echo "FAIL: $1"; "$simmac" windows; grep QVPermissionWizard "$log" 2>/dev/null | tail -20; exit 1; }
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
own_windows() { p=$(own_pid); "$simmac" windows | awk -v pid="$p" '$4 == "pid" && $5 == pid && $2 == "layer" && $3 == 0'; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
settings_open() { own_windows | grep -q 'Orvelline Settings'; }
decided() { grep -q 'QVPermissionWizard: wizard: not opened' "$log" 2>/dev/null; }
only_settings() {
  [ "$(own_windows | grep -c .)" = 1 ] && settings_open
}

"$simmac" open "$bundle" || fail "open refused the app"
wait_for 240 logo_on_bar || fail "the app did not start"
# A person's click on the logo brings the app forward first.
"$simmac" click-item com.zentrova.orvelline orvelline.logo >/dev/null
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 30 settings_open || fail "no settings window opened"
wait_for 120 decided || fail "the launch look never decided to wait"
end=$(( $(date +%s) + 10 ))
while [ "$(date +%s)" -lt "$end" ]; do
  for row in General "Menu Bar Items" Arrangement Clock; do
    "$simmac" press "$row" --role row >/dev/null || fail "no sidebar row $row"
    only_settings || fail "another window of the app came while pressing $row: $(own_windows)"
  done
done
grep -q 'QVPermissionWizard: wizard: presenting' "$log" && fail "the launch look presented the wizard"
echo PASS
