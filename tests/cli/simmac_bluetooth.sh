#!/bin/sh
# simmac_bluetooth.sh SIMMAC: the simulated Mac's Bluetooth as simmac lists
# and changes it, and the system report that follows it; refusals change nothing.
set -u
simmac=$1
tool=$(dirname "$simmac")/simmac-tool
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -qF -- "$2" || fail "expected \"$2\" in: $1"; }
hasnt() { printf '%s\n' "$1" | grep -qF -- "$2" && fail "did not expect \"$2\" in: $1"; return 0; }

out=$("$simmac" bluetooth) || fail "bluetooth exited $?"
has "$out" "controller: on; system report: normal; authorization: from the grants"
for name in "Test User’s AirPods Pro 3" "DJI Mic 3 TX-bbc205" "Magic Mouse" "Magic Keyboard" "Test User’s iPhone"; do
  has "$out" "$name"
done

report() { "$tool" system_profiler SPBluetoothDataType -json; }
out=$(report) || fail "system_profiler exited $?"
has "$out" '"controller_state": "attrib_on"'
has "$out" '"device_batteryLevelCase": "75%"'

"$simmac" bluetooth device "Desk Buds" left 40 right 42 minor Headphones || fail "device refused"
"$simmac" bluetooth device "Magic Mouse" connected off || fail "device refused"
out=$(report)
has "$out" '"Desk Buds"'
has "$out" '"device_batteryLevelRight": "42%"'
has "$out" '"device_not_connected"'
"$simmac" bluetooth device "Desk Buds" charging on part left category Headphones || fail "charging refused"
has "$("$simmac" bluetooth)" "Desk Buds  02:"
has "$("$simmac" bluetooth)" "charging  Left in case  category Headphones"
"$simmac" bluetooth device "Desk Buds" part none category none || fail "part none refused"
hasnt "$("$simmac" bluetooth)" "Left in case"
"$simmac" bluetooth remove "Desk Buds" || fail "remove refused"
hasnt "$(report)" "Desk Buds"
"$simmac" bluetooth power off && has "$(report)" '"controller_state": "attrib_off"'

before=$("$simmac" bluetooth)
for bad in "authorization maybe" "authorization" "device X main 101" "device X address 11:22" "device X sources radio" "device X part middle" "device X charging maybe" "report sometimes" "report exit 300" "power maybe" "remove Nobody"; do
  # shellcheck disable=SC2086
  "$simmac" bluetooth $bad >/dev/null 2>&1 && fail "bluetooth $bad was accepted"
done
[ "$("$simmac" bluetooth)" = "$before" ] || fail "a refused command changed the state"

"$simmac" bluetooth report exit 3 && { report >/dev/null; [ $? -eq 3 ] || fail "exit 3 not kept"; }
"$simmac" bluetooth report empty && [ -z "$(report)" ] || fail "empty report printed something"
"$simmac" bluetooth report nocontroller && hasnt "$(report)" "controller_properties"
"$simmac" bluetooth authorization restricted && has "$("$simmac" bluetooth)" "authorization: 1"
"$simmac" bluetooth authorization 7 && has "$("$simmac" bluetooth)" "authorization: 7"
"$simmac" bluetooth authorization grants && has "$("$simmac" bluetooth)" "authorization: from the grants"
echo "simmac bluetooth: ok"
