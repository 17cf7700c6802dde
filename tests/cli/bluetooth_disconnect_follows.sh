#!/bin/bash
# bluetooth_disconnect_follows.sh SIMMAC EXE: a Disconnect in the Bluetooth
# dropdown, whose pills each name their device for a screen reader: once the
# simulated Mac has the device gone, the battery item stops counting it and
# the dropdown's hero follows on the change notice's read, not the next
# minute's, and the invitation to pair stays beside the PAIRED section the
# device moved to.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
"$simmac" defaults write com.zentrova.orvelline bluetoothEnabled bool true || exit 1
own_item_run "$simmac" "$exe" orvelline.bluetooth
"$simmac" sibling sallowmere delay 0.2 || fail "no companion script"

accessories() { "$simmac" show | grep " orvelline.battery " | grep -o "[0-9]* accessories"; }
four() { [ "$(accessories)" = "4 accessories" ]; }
wait_for 120 on_bar || fail "no Bluetooth item on the bar"
wait_for 120 four || fail "the battery item does not count the four accessories: $(accessories)"
launch_settled
# The dropdown with its rows (a press met while the app made its items anew is given again).
with_rows() { click_open && controls=$("$simmac" controls) && printf '%s\n' "$controls" | grep -q '"CONNECTED"'; }
wait_for 60 with_rows || fail "no dropdown with its rows opened: $controls"
printf '%s\n' "$controls" | grep -q 'button  *"Disconnect Magic Mouse"' || fail "no pill named for the mouse: $controls"
! printf '%s\n' "$controls" | grep -q 'button  *"Disconnect"  ' || fail "a pill without its device's name: $controls"
printf '%s\n' "$controls" | grep -q '"5 devices connected"' || fail "the hero before: $controls"

# The battery item reads on its own once a minute: a follow that waits for
# that read misses a 20 s limit two times in three, a loaded machine's slow
# notice read still meets it.
"$simmac" press "Disconnect Magic Mouse" >/dev/null || fail "the mouse's pill could not be pressed"
mouse_gone() { "$simmac" bluetooth | grep "Magic Mouse" | grep -q "not connected"; }
wait_for 60 mouse_gone || fail "the companion never disconnected the mouse: $("$simmac" bluetooth)"
three() { [ "$(accessories)" = "3 accessories" ]; }
wait_for 20 three || fail "the battery item still counted $(accessories) 20 s after the mouse had gone"
hero_follows() { "$simmac" controls | grep -q '"4 devices connected"'; }
wait_for 20 hero_follows || fail "the dropdown's hero did not follow: $("$simmac" controls)"
controls=$("$simmac" controls)
! printf '%s\n' "$controls" | grep -q "Disconnecting" || fail "the pill still spins: $controls"
printf '%s\n' "$controls" | grep -q '"PAIRED"' || fail "no PAIRED section for the mouse: $controls"
printf '%s\n' "$controls" | grep -q '"Pair a new device…"' || fail "the invitation to pair went: $controls"
printf '%s\n' "$controls" | grep -q 'button  *"Connect Magic Mouse"' || fail "no pill to connect the mouse again: $controls"
echo PASS
