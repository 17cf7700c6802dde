#!/bin/bash
# location_prompt_e2e.sh SIMMAC EXE: the Wi-Fi dropdown's "Show Name" on a
# Mac that never answered Location brings up the system's prompt, a window
# of the system naming the app, its reason and the buttons; "Allow" pressed
# there writes the grant, the prompt goes, and the dropdown shows the name.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
for key in clockEnabled weatherEnabled batteryEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool false || exit 1
done
"$simmac" defaults write com.zentrova.orvelline wifiEnabled bool true || exit 1
own_item_run "$simmac" "$exe" orvelline.wifi

wait_for 240 on_bar || fail "no Wi-Fi item on the bar"
launch_settled
prompt() { "$simmac" windows | grep ' UserNotificationCenter '; }
[ -z "$(prompt)" ] || fail "a prompt before anything asked: $(prompt)"
wait_for 60 click_open || fail "no dropdown opened"
show_name() { "$simmac" press "Show Name" >/dev/null 2>&1; }
wait_for 60 show_name || fail "no Show Name in the dropdown: $("$simmac" controls)"

prompt_up() { prompt | grep -qF '“Orvelline” would like to use your current location.'; }
wait_for 30 prompt_up || fail "no Location prompt: $("$simmac" windows)"
[ "$(prompt | wc -l)" = 1 ] || fail "more than one prompt: $(prompt)"
"$simmac" grants | grep -q '^Location ' && fail "a record before the answer: $("$simmac" grants)"
buttons=$("$simmac" controls "$(prompt | awk '{ print $1 }')")
printf '%s\n' "$buttons" | grep -q 'button  *"Don'"'"'t Allow"' || fail "the prompt's buttons: $buttons"
"$simmac" screen "$TMPDIR/prompt.png" >/dev/null || fail "the screen with the prompt was not drawn"

# Moved over one of the dropdown's buttons, the prompt takes the press meant for it.
line=$("$simmac" controls "$(panel | awk '{ print $1 }')" | grep -m1 '^  button ')
name=$(printf '%s' "$line" | sed 's/^  button  *"\(.*\)"  .*/\1/')
x=$(printf '%s' "$line" | sed 's/.*(\([0-9-]*\), \([0-9-]*\)).*/\1/')
y=$(printf '%s' "$line" | sed 's/.*(\([0-9-]*\), \([0-9-]*\)).*/\2/')
size=$(prompt | sed 's/.*(\([0-9.-]*\), \([0-9.-]*\), \([0-9.]*\), \([0-9.]*\)).*/\3 \4/')
[ -n "$name" ] && [ -n "$x" ] && [ -n "$size" ] || fail "no button of the dropdown to cover: $line"
"$simmac" window "$(prompt | awk '{ print $1 }')" frame $((x - 220)) $((y - 20)) $size >/dev/null || fail "the prompt could not be moved"
out=$("$simmac" press "$name" 2>&1) && fail "a press under the prompt went through: $out"
printf '%s\n' "$out" | grep -q "lies over \"$name\"; answer it first" || fail "the press under the prompt said: $out"

"$simmac" press "Allow" >/dev/null || fail "the prompt's Allow could not be pressed"
"$simmac" grants | grep -Eq '^Location +com\.zentrova\.orvelline +allowed' || fail "no grant: $("$simmac" grants)"
[ -z "$(prompt)" ] || fail "the prompt stayed: $(prompt)"
named() { "$simmac" controls | grep -qF 'Test User’s  Home'; }
shows_name() { named || { click_open && named; }; }
wait_for 60 shows_name || fail "the dropdown shows no name: $("$simmac" controls)"
echo PASS
