#!/bin/bash
# wifi_e2e.sh SIMMAC EXE: with its switch on, the running app's Wi-Fi item
# takes the system Wi-Fi icon's place on the bar, answers the hero verb with
# its reading and its picture, opens its dropdown on a press with a scan, and
# gives the system icon back when the app quits.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
wifi_item_alone "$simmac" || exit 1
system_icon() { "$simmac" show | grep -q " Control Center  *WiFi "; }
system_icon || { echo "FAIL: no system Wi-Fi icon before the launch"; "$simmac" show; exit 1; }
own_item_run "$simmac" "$exe" orvelline.wifi

wait_for 240 on_bar || fail "no Wi-Fi item on the bar"
no_system_icon() { ! system_icon; }
wait_for 60 no_system_icon || fail "the system Wi-Fi icon stayed"
"$simmac" defaults read com.zentrova.orvelline wifiHidAppleIcon | grep -qi "true\|1" || fail "no hidden-icon mark"
"$exe" --events 2>/dev/null | grep "wifi.appleIcon" | grep -q "hidden: Orvelline's Wi-Fi item is on" \
  || fail "no hand-over in the event log"

hero_named() { "$exe" --remote wifi-hero >"$TMPDIR/hero.json" 2>&1 && grep -q '"named":true' "$TMPDIR/hero.json"; }
wait_for 60 hero_named || fail "the hero verb: $(cat "$TMPDIR/hero.json")"
(cd "$TMPDIR" && "$exe" --remote wifi-hero hero.png >"$TMPDIR/hero.json" 2>&1) || fail "the hero verb with a picture: $(cat "$TMPDIR/hero.json")"
for part in '^{"advice":' '"internet":"Wi-Fi"' '"location":"allowed"' '"sub":"Connected · ' \
            "\"png\":\"$TMPDIR/hero.png\"" '"title":"Test User’s  Home"' '"itemWidth":'; do
  grep -q "$part" "$TMPDIR/hero.json" || fail "the hero reading lacks $part: $(cat "$TMPDIR/hero.json")"
done
[ "$(od -An -tx1 -j20 -N4 "$TMPDIR/hero.png" | tr -d ' ')" = "000000b0" ] || fail "the picture is not 176 pixels tall"

panel_open() { "$simmac" windows | awk '$2 == "layer" && $3 == 101 && $6 == "Orvelline"' | grep -q .; }
scans() { "$simmac" wifi scans | sed -n 's/^scans asked: \([0-9]*\).*/\1/p'; }
before=$(scans)
click_open() { panel_open || { "$simmac" click-item com.zentrova.orvelline orvelline.wifi >/dev/null; panel_open; }; }
wait_for 60 click_open || fail "no dropdown opened"
scanned() { [ "$(scans)" -gt "$before" ]; }
wait_for 30 scanned || fail "the press started no scan"

end_process $app "the app" || exit 1
wait_for 60 system_icon || fail "the system Wi-Fi icon did not come back"
! "$simmac" defaults read com.zentrova.orvelline wifiHidAppleIcon 2>/dev/null | grep -qi "true\|1" || fail "the mark stayed"
echo PASS
