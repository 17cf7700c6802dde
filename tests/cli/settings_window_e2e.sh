#!/bin/bash
# settings_window_e2e.sh SIMMAC EXE: a person opens Settings from the logo
# menu and drives it by name: the sidebar and the General pane's switches,
# a switch that puts the metrics item on the bar and takes it off, a reveal
# gesture switched off, the help dot's popover, the Arrangement row
# remembered across a close with Command-W and a second open from the logo
# menu, and Command-comma opening the closed window.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
# The fixture's bar has no room for the battery and the weather beside every item: the logo would start off screen.
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.metrics
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
settings_windows() { "$simmac" windows | grep -c 'Orvelline Settings'; }
settings_open() { [ "$(settings_windows)" = 1 ]; }
settings_closed() { [ "$(settings_windows)" = 0 ]; }
lists() { "$simmac" controls | grep -q -- "$1"; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}

wait_for 240 logo_on_bar || fail "the app did not start"
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 30 settings_open || { "$simmac" windows; fail "no settings window opened"; }
"$simmac" windows | grep 'Orvelline Settings' | grep -q ', 960.0, 708.0)' || fail "the window is not 960 x 708: $("$simmac" windows)"
wait_for 30 lists 'row  *"General"  selected' || { "$simmac" controls; fail "General is not the selected row"; }
for row in "Menu Bar Items" Arrangement Clock Combined Weather Battery Metrics Rules Account; do
  lists "row  *\"$row\"" || fail "no sidebar row $row"
done
for s in Clock "Icon divider" "Click empty menu bar space" "Scroll or swipe in the menu bar" "Reveal into Row 1"; do
  lists "switch  *\"$s\"  on" || { "$simmac" controls; fail "the $s switch is not on"; }
done
for s in "Combined item" Weather Battery Metrics Bluetooth Wi-Fi; do
  lists "switch  *\"$s\"  off" || { "$simmac" controls; fail "the $s switch is not off"; }
done

"$simmac" press "Metrics" --role switch >/dev/null || fail "no Metrics switch to press"
wait_for 30 on_bar || fail "the metrics item did not come"
wait_for 10 lists 'switch  *"Metrics"  on' || fail "the Metrics switch does not read on"
"$simmac" press "Metrics" --role switch >/dev/null || fail "the Metrics switch could not be pressed again"
wait_for 30 off_bar || fail "the metrics item stayed"

"$simmac" press "Click empty menu bar space" --role switch >/dev/null || fail "no reveal switch"
reveal_off() { "$simmac" defaults read com.zentrova.orvelline revealOnEmptyClick | grep -Eq '^(0|false)$'; }
wait_for 10 reveal_off || fail "revealOnEmptyClick was not stored off"

# The popover is the app's 358-point-wide window that was not there before
# the press: a one-time hint of the bar's may come or go meanwhile, so neither
# counts nor "any new window" would do.
window_numbers() { "$simmac" windows | awk -v pid="$app" '$4 == "pid" && $5 == pid { print $1 }' | sort; }
popover_numbers() { "$simmac" windows | awk -v pid="$app" '$4 == "pid" && $5 == pid && $9 == "358.0," { print $1 }' | sort; }
before=$(window_numbers)
new_windows() { comm -13 <(printf '%s\n' "$before") <(popover_numbers) | grep .; }
"$simmac" press "Explain this setting" >/dev/null || fail "no help dot"
popover_shown() { popover=$(new_windows) && [ -n "$popover" ]; }
wait_for 10 popover_shown || fail "the help dot showed no popover"
"$simmac" press "Explain this setting" >/dev/null || fail "the help dot could not be pressed again"
popover_gone() { ! window_numbers | grep -qxF "$popover"; }
wait_for 10 popover_gone || fail "a second press left the popover open"

"$simmac" press "Arrangement" --role row >/dev/null || fail "no Arrangement row"
remembered() { "$simmac" defaults read com.zentrova.orvelline settingsLastPane | grep -q '^Arrangement$'; }
wait_for 10 remembered || fail "the Arrangement pane was not remembered"

"$simmac" key 13 --command >/dev/null
wait_for 30 settings_closed || fail "Command-W left the window open"
wait_for 30 open_from_logo || fail "the logo menu did not open again"
wait_for 30 settings_open || fail "the window did not open again"
wait_for 30 lists 'row  *"Arrangement"  selected' || { "$simmac" controls; fail "it did not open on Arrangement"; }

# With the app in front and the window closed, Command-comma opens it.
"$simmac" key 13 --command >/dev/null
wait_for 30 settings_closed || fail "Command-W left the window open a second time"
"$simmac" front com.zentrova.orvelline >/dev/null || fail "the app could not come to the front"
"$simmac" key 43 --command >/dev/null
wait_for 30 settings_open || fail "Command-comma did not open the window"

wait_for 30 open_from_logo || fail "the logo menu did not open a third time"
sleep 1
[ "$(settings_windows)" = 1 ] || fail "a second open built a second window"
echo PASS
