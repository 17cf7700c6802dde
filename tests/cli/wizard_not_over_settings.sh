#!/bin/bash
# wizard_not_over_settings.sh SIMMAC EXE: on a fresh Mac (Accessibility and
# Screen Recording granted, Location never asked) the app opened as the
# system opens it brings no permission window over the Settings window a
# person opens from the logo menu and presses through: Settings is the
# app's only window once the launch look has decided. The permission window
# the person then opens from Settings ("Review…") comes forward drawn.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
# The fixture's bar has no room for the battery and the weather beside every item.
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || exit 1
"$simmac" grant ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
own_pid() { own_app_pid "$simmac"; }
trap 'end_own_app "$simmac" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" windows | awk '$2 == "layer" && $3 != 25'; grep QVPermissionWizard "$log" 2>/dev/null | tail -20; exit 1; }
started() { app=$(own_pid); [ -n "$app" ]; }
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
own_windows() { "$simmac" windows | awk -v pid="$app" '$2 == "layer" && $3 == 0 && $4 == "pid" && $5 == pid'; }
window_id() { own_windows | grep "$1" | awk '{ print $1; exit }'; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
settings_open() { own_windows | grep -q 'Orvelline Settings'; }
decided() { grep -q 'QVPermissionWizard: wizard: not opened' "$log" 2>/dev/null; }
only_settings() { [ "$(own_windows | grep -c .)" = 1 ] && settings_open; }
wizard_in_front() { own_windows | head -n 1 | grep -q 'Orvelline Permissions'; }
# The colours inside a window's picture, under its title bar and inside its
# border (read by png_rows.py),
# counted up to 64.
colours() {
  python3 - "$(dirname "$0")" "$1" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from png_rows import rows
seen = set()
for y, h, bpp, line in rows(sys.argv[2]):
    if 80 <= y < h - 8:
        for x in range(8 * bpp, len(line) - 8 * bpp, bpp * 2):
            seen.add(bytes(line[x:x + 3]))
        if len(seen) >= 64:
            break
print(len(seen))
EOF
}
drawn() {
  id=$(window_id 'Orvelline Permissions'); [ -n "$id" ] || return 1
  shot=$("$simmac" screenshot --window "$id" --folder "$HOME/shots" --no-helper 2>/dev/null) || return 1
  n=$(colours "$shot") || return 1
  rm -f "$shot"
  [ "$n" -ge 32 ]
}

"$simmac" open "$bundle" || fail "open refused the app"
wait_for 240 started || fail "the app did not start"
wait_for 240 logo_on_bar || fail "the app did not come to the bar"
wait_for 60 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 60 settings_open || fail "no settings window opened"
wait_for 120 decided || fail "the launch look never decided to wait"
grep -Eq 'QVPermissionWizard: wizard: not opened over "Orvelline Settings": (screen,)?location optional and never held here' \
  "$log" || fail "the launch look waited for another reason"
only_settings || fail "another window of the app came with Settings: $(own_windows)"
for round in 1 2; do
  for row in General "Menu Bar Items" Arrangement Clock Rules Account; do
    "$simmac" press "$row" --role row >/dev/null || fail "no sidebar row $row"
    only_settings || fail "another window of the app came while pressing $row: $(own_windows)"
  done
done
grep -q 'QVPermissionWizard: wizard: presenting' "$log" && fail "the launch look presented the wizard"

# The person's own open brings the permission window forward, drawn.
"$simmac" press "General" --role row >/dev/null || fail "no General row"
"$simmac" press "Review…" >/dev/null || fail "no Review… button in General"
wait_for 60 wizard_in_front || fail "Review… brought no permission window forward"
wait_for 60 drawn || fail "the permission window is not drawn"
echo PASS
