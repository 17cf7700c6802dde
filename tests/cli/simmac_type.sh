#!/bin/bash
# simmac_type.sh SIMMAC EXE: `simmac type` says which field took the text,
# and types nothing (exit 1, saying why) while no field has the keyboard.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
# The fixture's bar has no room for the battery and the weather beside every item: the logo would start off screen.
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline settingsLastPane string Rules || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
lists() { "$simmac" controls | grep -q -- "$1"; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
wait_for 240 on_bar || fail "the app did not start"
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
field="Hide the icons when I'm presenting"
wait_for 30 lists "field  *\"$field\"" || { "$simmac" controls; fail "the Rules pane has no rule field"; }

# Nothing has the keyboard yet: nothing is typed, and simmac says so.
"$simmac" press "Rules" --role row >/dev/null || fail "no Rules row"
# Asked again while the pane is still made anew and its window not yet key.
refused() {
  if out=$("$simmac" type "x" 2>&1); then fail "typing with no field focused succeeded: $out"; fi
  printf '%s\n' "$out" | grep -q "^simmac: nothing takes keys (no field of Orvelline's window \"Orvelline Settings\" has the keyboard)"
}
wait_for 10 refused || fail "typing with no field focused said: $out"
lists "field  *\"$field\"  x" && fail "an x reached the field"

# Into the field: it says where the text went, and the field holds it.
out=$("$simmac" type "Hide the clock after 9pm" --into "$field" 2>&1) || fail "typing into the field failed: $out"
printf '%s\n' "$out" | tail -1 | grep -qxF "typed into \"$field\" in Orvelline's window \"Orvelline Settings\"" ||
  fail "typing said: $out"
typed() { lists "field  *\"$field\"  Hide the clock after 9pm .*has the keyboard"; }
wait_for 30 typed || { "$simmac" controls; fail "the field does not hold the text"; }
echo PASS
