#!/bin/sh
# The carry-over from the former product, as a person meets it: a command-line
# run and the build's own bundle carry nothing over; the installed copy started
# without flags carries the former install over once; a second start logs
# nothing; the former install is left as it was.
simmac=$1
bundle=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
support="$HOME/Library/Application Support"
new="$support/Orvelline"
old="$support/Trovanel"

"$simmac" former-product install >/dev/null || fail "simmac former-product install"
before_domain=$("$simmac" defaults read app.zentrova.trovanel2)
before_folder=$(cd "$old" && find . -type f | sort | xargs sha256sum)

# Not the installed app: nothing carried over.
"$bundle/Contents/MacOS/orvelline" --events >/dev/null
[ -e "$new/.migrated-from-trovanel" ] && fail "a command-line run carried the former install over"

# start_installed: the installed copy until it answers on its socket, then ended.
start_installed() {
  "$HOME/Applications/Orvelline.app/Contents/MacOS/orvelline" >"$TMPDIR/app.out" 2>&1 &
  pid=$!
  up() { [ -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" ] && sigterm_held $pid; }
  wait_for 240 up || { end_process $pid "the app" KILL; fail "the app never finished starting: $(cat "$TMPDIR/app.out")"; }
  end_process $pid "the app" || exit 1
  return "$ended_status"
}
mkdir -p "$HOME/Applications"
cp -R "$bundle" "$HOME/Applications/Orvelline.app"
start_installed

marker=$(cat "$new/.migrated-from-trovanel") || fail "no marker"
echo "$marker" | grep -Eq "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z folder: copied 6 item\(s\) from $old \(0 already present\), translated 2 file\(s\)$" ||
  fail "marker: $marker"
grep -q "preferences: copied 7 of 7 keys from app.zentrova.trovanel2 (5 renamed, 0 pre-launch value(s) replaced)" \
  "$new/orvelline-migration.log" || fail "log: $(cat "$new/orvelline-migration.log")"
grep -q "^\[migrate-orvelline\] folder: copied 6" "$TMPDIR/app.out" || fail "system log: $(cat "$TMPDIR/app.out")"
[ "$("$simmac" defaults read com.zentrova.orvelline "NSStatusItem Preferred Position orvelline.logo")" = 645 ] ||
  fail "the logo's seat was not carried over"
"$simmac" defaults read com.zentrova.orvelline orvellineDraggedKeys | grep -q "orvelline.clock" ||
  fail "orvellineDraggedKeys: $("$simmac" defaults read com.zentrova.orvelline orvellineDraggedKeys)"
grep -q '"com.zentrova.orvelline#orvellineweather"' "$new/layout.json" &&
  grep -q '"com.apple.controlcenter#clock"' "$new/layout.json" || fail "layout.json: $(cat "$new/layout.json")"
cmp -s "$old/_backup-x/layout.json" "$new/_backup-x/layout.json" || fail "the backup was changed"
cmp -s "$old/glyphs/clock.png" "$new/glyphs/clock.png" || fail "the photograph was changed"
grep -q "trovanel.logo moved" "$new/events.log" || fail "events.log lost its text"
[ "$("$simmac" defaults read app.zentrova.trovanel2)" = "$before_domain" ] || fail "the former domain changed"
[ "$(cd "$old" && find . -type f | sort | xargs sha256sum)" = "$before_folder" ] || fail "the former folder changed"

# A second launch: nothing logged, the marker as it was.
lines=$(wc -l < "$new/orvelline-migration.log")
start_installed
[ "$(cat "$new/.migrated-from-trovanel")" = "$marker" ] || fail "the marker changed"
[ "$(wc -l < "$new/orvelline-migration.log")" = "$lines" ] || fail "a second launch logged"
grep -q "migrate-orvelline" "$TMPDIR/app.out" && fail "a second launch logged: $(cat "$TMPDIR/app.out")"
echo PASS
