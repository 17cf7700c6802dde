#!/bin/bash
# bluetooth_e2e.sh SIMMAC EXE: the Bluetooth item stays off the bar until its
# switch is on, then shows its count; the reading verb answers with its
# sorted keys; a disconnect asked by name goes through the companion app and
# lands once a fresh reading shows it, again it changes nothing; an unknown
# or partial name, the companion missing and the companion failing are
# refused or reported; the switch off removes the item.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.bluetooth
"$simmac" sibling sallowmere delay 0.2 || fail "no companion script"

switch_on() { "$exe" --remote module bluetooth on >/dev/null 2>&1; }
sleep 3
off_bar || fail "the item showed with its switch unset"
wait_for 240 switch_on || fail "the switch on was refused"
wait_for 60 on_bar || fail "no Bluetooth item on the bar"

out=$("$exe" --remote bluetooth) || fail "the reading exited $?: $out"
printf '%s' "$out" | grep -q '^{"connected":\[{"address"' || fail "not a sorted reading: $out"
printf '%s' "$out" | grep -q '"on_bar":true,"paired":\[.*\],"power_on":true,"sallowmere":true,"sub":"[^"]*","title":"5 devices connected"}$' \
  || fail "the reading's keys: $out"

out=$("$exe" --remote bluetooth-device disconnect "AirPods Pro 3"); code=$?
[ "$code" = 0 ] || fail "the disconnect exited $code: $out"
printf '%s\n' "$out" | grep -Eq "^disconnected AirPods Pro 3 in [0-9]+s$" || fail "the disconnect said: $out"
"$simmac" opened | grep -q "sallowmere://bluetooth?do=disconnect&address=a4-c3-37-10-2e-51" || fail "no link handed over"
"$simmac" bluetooth | grep "AirPods" | grep -q "not connected" || fail "the simulated Mac still has it connected"
out=$("$exe" --remote bluetooth-device disconnect "A4-C3-37-10-2E-51"); code=$?
[ "$code.$out" = "0.AirPods Pro 3 is already disconnected; nothing changed" ] || fail "asked again: $code $out"

out=$("$exe" --remote bluetooth-device connect "AirPods"); code=$?
[ "$code" = 1 ] || fail "a partial name exited $code: $out"
printf '%s\n' "$out" | grep -q "^no paired device named 'AirPods'; paired here: " || fail "a partial name said: $out"

"$simmac" sibling sallowmere next fail || fail "no failure scripted"
out=$("$exe" --remote bluetooth-device connect "AirPods Pro 3"); code=$?
[ "$code" = 1 ] || fail "a failed connect exited $code: $out"
printf '%s\n' "$out" | grep -Eq "^asked to connect AirPods Pro 3; a fresh read did not show it connected within [0-9]+s$" \
  || fail "a failed connect said: $out"

"$simmac" sibling sallowmere missing || fail "the companion stayed"
# The reading shows the failed connect's mark for 8 s; the next ask comes once it is gone.
mark_gone() { out=$("$exe" --remote bluetooth) && ! printf '%s' "$out" | grep -q '"pending":"failed"'; }
wait_for 60 mark_gone || fail "the failure mark stayed: $out"
out=$("$exe" --remote bluetooth-device connect "AirPods Pro 3"); code=$?
[ "$code.$out" = "1.Sallowmere is not installed here, so a row click opens Bluetooth Settings; nothing changed" ] \
  || fail "without the companion: $code $out"

"$exe" --remote module bluetooth off | grep -q "showing on this Mac: no" || fail "the switch off was refused"
wait_for 60 off_bar || fail "the item stayed on the bar"
out=$("$exe" --remote bluetooth) || fail "the reading with the item off exited $?: $out"
printf '%s' "$out" | grep -q '"on_bar":false' || fail "the reading with the item off: $out"
echo PASS
