#!/bin/bash
# wifi_switch_e2e.sh SIMMAC EXE: a command-line run asks the running app to
# move to the 6 GHz access point of the open network it is on and gets the
# outcome back as JSON; it asks for the network's name to be shown.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
wifi_item_alone "$simmac" || exit 1
"$simmac" wifi scan clear && "$simmac" wifi scan add "Open Cafe" -62 2 --open \
  && "$simmac" wifi scan add "Open Cafe" -40 3 --open && "$simmac" wifi network "Open Cafe" \
  && "$simmac" wifi channel 2 36 1 && "$simmac" wifi signal -62 && "$simmac" wifi security 0 || exit 1
own_item_run "$simmac" "$exe" orvelline.wifi
wait_for 240 on_bar || fail "no Wi-Fi item on the bar"

"$exe" --remote wifi-switch-band 6 >"$TMPDIR/switch.json" 2>&1 || fail "the switch exited $?: $(cat "$TMPDIR/switch.json")"
for part in '"attempted":true' '"landed":true' '"nowBand":"6 GHz"' '"how":"join"' '"toward":"6 GHz at -40 dBm"'; do
  grep -qF "$part" "$TMPDIR/switch.json" || fail "the switch's reply lacks $part: $(cat "$TMPDIR/switch.json")"
done
"$simmac" wifi | grep -q "channel 6 GHz" || fail "the Mac is not on 6 GHz: $("$simmac" wifi)"
"$exe" --events 2>/dev/null | grep "wifi.band" | grep -q "join: now on band 3" || fail "no switch in the event log"

"$exe" --remote wifi-show-name >"$TMPDIR/name.json" 2>&1 || fail "the name request exited $?: $(cat "$TMPDIR/name.json")"
grep -qF '"asked":' "$TMPDIR/name.json" || fail "the name reply lacks asked: $(cat "$TMPDIR/name.json")"
echo PASS
