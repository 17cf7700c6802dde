# What the permission-window checks share (sourced after lib.sh, with
# $simmac and $exe set): an installed copy holding Accessibility, and the
# window read and pressed as a person would. `fail` is each check's own.
build=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
mkdir -p "$HOME/Applications" && cp -a "$build" "$HOME/Applications/Orvelline.app" || { echo "FAIL: no install"; exit 1; }
installed=$(cd "$HOME/Applications/Orvelline.app" && pwd -P)
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || exit 1
trap 'end_own_app "$simmac"' EXIT

# $app is the running copy's pid, $first the one the check opened.
pid_now() { own_app_pid "$simmac"; }
started() { app=$(pid_now); [ -n "$app" ]; }
restarted() { now=$(pid_now); [ -n "$now" ] && [ "$now" != "$first" ]; }
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
own_windows() { "$simmac" windows | awk -v pid="$app" '$2 == "layer" && $3 == 0 && $4 == "pid" && $5 == pid'; }
wizard_open() { own_windows | grep -q 'Orvelline Permissions'; }
wizard_gone() { ! wizard_open; }
wizard_id() { own_windows | grep 'Orvelline Permissions' | awk '{ print $1; exit }'; }
controls() { local id; id=$(wizard_id); [ -n "$id" ] && "$simmac" controls "$id"; }
shows() { controls | grep -qF "$1"; }
press_in_wizard() { local id; id=$(wizard_id); [ -n "$id" ] && "$simmac" press "$1" --window "$id" >/dev/null; }
open_settings() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
settings_open() { own_windows | grep -q 'Orvelline Settings'; }

# The copy opened from its install, on the bar.
open_copy() {
  "$simmac" open "$installed" || fail "open refused the app"
  wait_for 240 started || fail "the app did not start"
  wait_for 240 logo_on_bar || fail "the app did not come to the bar"
  first=$app
}
# Settings > General > "Review…" opens the permission window.
review() {
  settings_open || wait_for 60 open_settings || fail "the logo menu has no Settings… row"
  wait_for 60 settings_open || fail "no settings window opened"
  "$simmac" press "General" --role row >/dev/null || fail "no General row"
  "$simmac" press "Review…" >/dev/null || fail "no Review… button in General"
  wait_for 60 wizard_open || fail "Review… opened no permission window"
}
