#!/bin/sh
# glyphs_cli.sh SIMMAC EXE: the glyph report and self test on the default
# bar leave the person's defaults and the live archive alone; with Screen
# Recording revoked the report refuses every row and the self test passes on
# its no-grant control, never on a measurement of nothing.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
support="$HOME/Library/Application Support/Orvelline"
own="$HOME/Library/Preferences/com.zentrova.orvelline.plist"
[ -f "$own" ] && cp "$own" "$own.before"
out=$("$exe" --glyph-report 2>/dev/null) || { echo "FAIL: --glyph-report failed"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -q '^com.getdropbox.dropbox/Dropbox .* yes$' || { echo "FAIL: no judged Dropbox row"; echo "$out"; exit 1; }
out=$("$exe" --glyphs-selftest 2>/dev/null) || { echo "FAIL: --glyphs-selftest failed"; echo "$out" | grep FAIL; exit 1; }
printf '%s\n' "$out" | grep -q '^PASS a live band capture returns and validates$' || { echo "FAIL: live part not measured"; echo "$out"; exit 1; }
[ -e "$support/glyphs" ] && { echo "FAIL: a command-line run wrote the live archive"; exit 1; }
ls "$support" | grep -q glyphs-selftest && { echo "FAIL: the self test left its scratch folder"; exit 1; }
if [ -f "$own.before" ]; then
  cmp -s "$own" "$own.before" || { echo "FAIL: the person's defaults changed"; exit 1; }
else
  [ -f "$own" ] && grep -q glyphsValidated "$own" && { echo "FAIL: a command-line run wrote glyphsValidated"; exit 1; }
fi

for client in com.zentrova.orvelline com.apple.Terminal; do
  "$simmac" revoke ScreenCapture "$client" >/dev/null || exit 1
done
out=$("$exe" --glyph-report 2>/dev/null) || { echo "FAIL: revoked --glyph-report failed"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -qx 'screen recording in this process: NOT GRANTED' || { echo "FAIL: grant line"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -qx 'status-item windows: 0' || { echo "FAIL: windows listed without the grant"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -q '^com.getdropbox.dropbox/Dropbox .*    REFUSED$' || { echo "FAIL: no REFUSED row"; echo "$out"; exit 1; }
out=$("$exe" --glyphs-selftest 2>/dev/null) || { echo "FAIL: revoked --glyphs-selftest failed"; echo "$out" | grep FAIL; exit 1; }
printf '%s\n' "$out" | grep -qx 'PASS negative control: no grant means no capture, silently' || { echo "FAIL: no-grant control"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -qx 'PASS negative control: the fallback tile keeps the fixed cell width' || { echo "FAIL: fallback tile control"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -q 'live band capture' && { echo "FAIL: a live check ran without the grant"; exit 1; }
echo PASS
