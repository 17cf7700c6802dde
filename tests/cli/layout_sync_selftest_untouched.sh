#!/bin/bash
# layout_sync_selftest_untouched.sh SIMMAC EXE: on a Mac whose running app
# has published its layout, the layout-sync self test passes every one of its
# checks, reports the account gate shut and leaves layout.json, the person's
# preferences and the support folder byte for byte as they were.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
prefs="$HOME/Library/Preferences"
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support"
printf '%s' '{"editedAt":1780000000.0,"editedOn":"A1B2C3D4-0000-0000-0000-000000000001","editedOnName":"Studio","plan":{"alwaysHide":[],"hide":["com.getdropbox.dropbox"],"importedAt":"","show":["com.apple.controlcenter"],"source":""}}' \
  > "$support/layout.json"
{ echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<plist version="1.0"><dict>'
  echo '<key>layoutDeviceID</key><string>A1B2C3D4-0000-0000-0000-000000000001</string>'
  echo '</dict></plist>'; } > "$prefs/com.zentrova.orvelline.plist"
state() { find "$prefs" "$support" -type f -print0 | sort -z | xargs -0 sha256sum; }
before=$(state)
out=$("$exe" --layout-sync-selftest); code=$?
after=$(state)
[ "$code" = 0 ] || { echo "$out"; echo "FAIL: exit code $code"; exit 1; }
passes=$(printf '%s\n' "$out" | grep -c '^PASS  ')
[ "$passes" = 119 ] || { echo "$out"; echo "FAIL: $passes checks passed, wanted 119"; exit 1; }
printf '%s\n' "$out" | grep -q '^FAIL' && { echo "$out"; echo "FAIL: a check failed"; exit 1; }
[ "$(printf '%s\n' "$out" | tail -n 1)" = "layout sync selftest: all checks passed" ] || { echo "$out"; echo "FAIL: last line"; exit 1; }
printf '%s\n' "$out" | grep -qxF 'PASS  a CLI path cannot publish (the account gate is shut)' || { echo "FAIL: gate line"; exit 1; }
[ "$after" = "$before" ] || { diff <(echo "$before") <(echo "$after"); echo "FAIL: the self test changed the person's files"; exit 1; }
echo PASS
