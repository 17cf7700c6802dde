#!/bin/bash
# test_mac_act_e2e.sh SIMMAC EXE: on a test Mac the running app takes a
# scripted act request: it reads the permission fixture's focused field
# through Accessibility, finds the marker in its window's title and listens
# for keys a person types with `simmac key`, and writes one receipt; a
# request the gate refuses gets none.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
"$simmac" host model VirtualMac2,1 >/dev/null || exit 1
# Granted before the app starts, so it sees both grants.
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || exit 1
"$simmac" grant ListenEvent com.zentrova.orvelline >/dev/null || exit 1
"$simmac" grant ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
"$simmac" launch com.zentrova.permission-fixture >/dev/null || exit 1
"$simmac" field com.zentrova.permission-fixture placeholder "fixture-secret-3" >/dev/null || exit 1
window=$("$simmac" windows | awk '/ Permission Fixture$/ { print $1 }')
"$simmac" window "$window" title "Fixture marker-42" >/dev/null || exit 1
dir=$HOME/.orvelline; mkdir -p -m 700 "$dir"
own_item_run "$simmac" "$exe" orvelline.logo
wait_for 240 on_bar || fail "the app did not start"

request() { # NONCE EXPIRES-IN IDS
  printf '{"nonce":"%s","fixture":"com.zentrova.permission-fixture","expires":%s,"ids":%s,"marker":"marker-42","expect_keycodes":[4,5,6]}' \
    "$1" $(( $(date +%s) + $2 )) "$3" > "$dir/permission-act.json.new" && mv "$dir/permission-act.json.new" "$dir/permission-act.json"
}
taken() { [ ! -e "$dir/permission-act.json" ]; }
receipt_for() { grep -q "\"nonce\":\"$1\"" "$dir/permission-act-receipt.json" 2>/dev/null; }

# Refused by the gate (more than 600 s ahead): used up, no receipt.
request far 900 '["accessibility"]'
wait_for 60 taken || fail "the request was never taken"
# The app listens for 8 s once it has read the field: a person types the
# keys (another one first) until the receipt comes; keys typed before the
# listening began are simply not heard. On a loaded machine the four keys can
# straddle the start or the end of those 8 s: such a receipt says the
# sequence did not arrive, and a fresh request tries again.
type_and_look() { for key in 9 4 5 6; do "$simmac" key $key >/dev/null; done; receipt_for "$nonce"; }
for attempt in 1 2 3 4 5; do
  nonce=n$attempt
  request "$nonce" 120 '["accessibility","screen","input"]'
  wait_for 60 taken || fail "request $nonce was never taken"
  wait_for 60 type_and_look || fail "no receipt: $(cat "$dir/permission-act-receipt.json" 2>&1)"
  grep -q '"input":{"result":"acted"' "$dir/permission-act-receipt.json" && break
done
r=$(cat "$dir/permission-act-receipt.json")
printf '%s' "$r" | grep -q '"accessibility":{"read":"fixture-secret-3","result":"acted"' || fail "accessibility: $r"
printf '%s' "$r" | grep -q '"input":{"result":"acted","why":"the expected key sequence arrived"}' || fail "input: $r"
printf '%s' "$r" | grep -q '"screen":{"result":"acted","why":"the title carries the marker"}' || fail "screen: $r"
receipt_for far && fail "a refused request got a receipt: $r"
echo "OK: $r"
