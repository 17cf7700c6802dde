#!/bin/bash
# battery_e2e.sh SIMMAC EXE: the running app's battery item sits on the bar,
# answers `--remote battery` with what it drew (and its picture at four
# times its size), follows the lid, a charge and a Mac without a battery,
# raises the Bluetooth prompt once when asked, opens its dropdown on a
# press and closes it on the next, and follows its readout switch.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
# The battery alone: the clock and weather items would crowd the fixture's
# bar and keep the app moving seats while the battery is pressed.
"$simmac" defaults write com.zentrova.orvelline clockEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
own_item_run "$simmac" "$exe" orvelline.battery
reads() { "$exe" --remote battery 2>/dev/null | grep -q "$1"; }

wait_for 240 on_bar || fail "no battery item on the bar"
wait_for 60 reads '"source": "running app (what the bar drew)"' || fail "the verb did not read the bar"
out=$("$exe" --remote battery) || fail "the verb did not land: $out"
for want in '"state": "draining"' '"layout": "column"' '"clamshellMark": "off"' '"percent": 76' \
  '"power": {' '"bluetoothProbe": {' '"bluetoothFramework": {'; do
  printf '%s' "$out" | grep -qF "$want" || fail "the readout lacks $want: $out"
done
size=$(printf '%s' "$out" | sed -n 's/.*"imageSize": "\([0-9]*\)x\([0-9]*\)".*/\1 \2/p')
"$exe" --remote battery drawn.png | grep -qF "\"png\": \"$PWD/drawn.png\"" || fail "no picture written"
read -r w h <<<"$size"
pixels=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' drawn.png)
[ "$pixels" = "$((w * 4)) $((h * 4))" ] || fail "the picture is $pixels, not four times ${w}x$h"

"$simmac" power clamshell held on >/dev/null || fail "no lid hold"
wait_for 60 reads '"clamshellMark": "on"' || fail "the lid mark did not show"
"$simmac" power battery 40 charging >/dev/null || fail "no charge"
charging() { reads '"state": "charging"' && reads '"glyph": "bolt"'; }
wait_for 60 charging || fail "the item did not follow the charge: $("$exe" --remote battery)"

first=$("$exe" --remote battery ask-bluetooth | head -1)
[ "$first" = "bluetooth: prompt raised (--remote battery ask-bluetooth)" ] || fail "the ask said: $first"
"$simmac" prompts | grep -q Bluetooth || fail "no Bluetooth prompt"
"$simmac" grant Bluetooth com.zentrova.orvelline >/dev/null || fail "the grant was refused"
allowed() { [ "$("$exe" --remote battery ask-bluetooth | head -1)" = "bluetooth: no prompt: Bluetooth access is allowed" ]; }
wait_for 60 allowed || fail "the answer was not heard"

opens_and_closes

"$simmac" power sources none >/dev/null || fail "the battery could not be taken away"
wait_for 60 reads '"state": "desktop"' || fail "no desktop readout"
wait_for 30 reads '"identifier": "' || fail "the desktop readout has no identifier"

"$exe" --remote module battery off | grep -q "showing on this Mac: no" || fail "the switch off was refused"
wait_for 60 off_bar || fail "the item stayed on the bar"
out=$("$exe" --remote battery); code=$?
[ "$code" = 1 ] && [ "$out" = "NOT MEASURED: the battery item is off or has not drawn yet." ] ||
  fail "off, the verb said ($code): $out"
"$exe" --remote module battery on >/dev/null || fail "the switch on was refused"
wait_for 60 on_bar || fail "the item did not come back"
"$simmac" defaults write com.zentrova.orvelline combinedEnabled bool true || fail "no combined switch"
"$exe" --remote module battery on >/dev/null
wait_for 60 off_bar || fail "the item stayed beside the combined item"
echo PASS
