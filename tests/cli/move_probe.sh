#!/bin/sh
# move_probe.sh SIMMAC EXE: the probe moves a real item of the simulated Mac,
# prints the move's event-log lines and LANDED with exit 0, and `simmac show`
# sees the item's new seat; a move macOS does not accept ends 1 with its
# sentence and leaves the seat alone.
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
seat() { "$simmac" show | awk -v app=" $1 " 'index($0, app) { for (i = 1; i < NF; i++) if ($i == "Item-0") { print $(i + 1); exit } }'; }
index() { "$exe" --move-probe list | awk -v app="$1" '$0 ~ "  " app "  \\[" { print $1; exit }'; }

varnick=$(index Varnick); spotlight=$(index Spotlight)
[ -n "$varnick" ] && [ -n "$spotlight" ] || fail "the list lacks Varnick or Spotlight"
before=$(seat Varnick)
out=$("$exe" --move-probe "$varnick" leftOf "$spotlight"); code=$?
echo "$out"
echo "$out" | grep -q '^event: move\.' || fail "no event-log line printed"
# At the default spacing the items sit 12 points apart: the move lands.
[ "$code" = 0 ] || fail "the default-spacing move ended $code"
echo "$out" | grep -q '^LANDED route=[A-Za-z]*  Moved Varnick left of Spotlight\.$' || fail "no LANDED line"
after=$(seat Varnick)
[ "$before" != "$after" ] || fail "Varnick's seat stayed $before"

# Items 6 points apart (taken up by apps that start again): the move back
# beside Tarrowin Drive is seen landing, and the probe ends 0.
uuid=$(sed -n 's/.*"platformUUID": *"\([^"]*\)".*/\1/p' "$ORV_SIMMAC/machine.json")
[ -n "$uuid" ] || fail "no host UUID"
bh="$HOME/Library/Preferences/ByHost"
mkdir -p "$bh"
cat > "$bh/.GlobalPreferences.$uuid.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>NSStatusItemSpacing</key><integer>6</integer>
<key>NSStatusItemSelectionPadding</key><integer>3</integer>
</dict></plist>
PLIST
for app in com.zentrova.varnick com.zentrova.tarrowindrive; do "$simmac" relaunch $app >/dev/null || fail "relaunch $app"; done
varnick=$(index Varnick); tarrowin=$(index "Tarrowin Drive")
before=$(seat Varnick)
out=$("$exe" --move-probe "$varnick" leftOf "$tarrowin"); code=$?
echo "$out"
[ "$code" = 0 ] || fail "the move back ended $code"
echo "$out" | grep -qF "LANDED route=session  Moved Varnick left of Tarrowin Drive." || fail "no LANDED line"
echo "$out" | grep -qF "event: move.landed  Varnick leftOf Tarrowin Drive via session" || fail "no move.landed line"
[ "$(seat Varnick)" != "$before" ] || fail "Varnick's seat stayed $before"

"$simmac" knob landingRoutes none >/dev/null || fail "knob"
tarrowin=$(index "Tarrowin Drive"); spotlight=$(index Spotlight)
before=$(seat Tarrowin)
out=$("$exe" --move-probe "$tarrowin" leftOf "$spotlight"); code=$?
echo "$out"
[ "$code" = 1 ] || fail "a refused move ended $code"
echo "$out" | grep -qF "MISSED route=-  macOS did not accept the move for Tarrowin Drive; nothing changed." ||
  fail "no refusal sentence"
echo "$out" | grep -qF "event: move.missed  Tarrowin Drive leftOf Spotlight: no route landed" || fail "no move.missed line"
[ "$(seat Tarrowin)" = "$before" ] || fail "Tarrowin's seat changed"
echo PASS
