#!/bin/bash
# arrangement_selftest_untouched.sh SIMMAC EXE: the arrangement self test
# passes twice (the second run compares against the scan high-water the first
# recorded) and leaves the person's defaults, preferences and support folder
# byte-identical, the high-water file aside; its scratch folder is gone.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
prefs="$HOME/Library/Preferences"
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$prefs" "$support"
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>orvellineDraggedKeys</key><array><string>orvelline.weather</string></array>
<key>arrangementKeepEnabled</key><true/>
<key>launchStageClosed</key><false/>
</dict></plist>
PLIST
printf '{"capturedAt":"2026-01-02T03:04:05Z","configurationID":"0123456789abcdef","positions":[]}' \
  > "$support/arrangement-0123456789abcdef.json"
snapshot() {
  find "$HOME" -type f ! -name scan-high-water.txt -print | LC_ALL=C sort | while read -r f; do sha256sum "$f"; done
}
before=$(snapshot)
# The second run is a person's: TMPDIR unset.
for run in 1 2; do
  if [ $run = 1 ]; then out=$("$exe" --arrangement-selftest 2>&1); else out=$(env -u TMPDIR "$exe" --arrangement-selftest 2>&1); fi ||
    { echo "FAIL: run $run failed"; echo "$out" | grep -v '^PASS'; exit 1; }
  echo "$out" | grep -q '^ALL CHECKS PASSED$' || { echo "FAIL: run $run did not pass"; exit 1; }
done
echo "$out" | grep -q '^PASS the position scan has not collapsed on this Mac' ||
  { echo "FAIL: the second run did not compare against the high-water"; echo "$out"; exit 1; }
[ -s "$support/scan-high-water.txt" ] || { echo "FAIL: no scan high-water kept"; exit 1; }
after=$(snapshot)
[ "$before" = "$after" ] || { echo "FAIL: the person's state changed"; diff <(echo "$before") <(echo "$after"); exit 1; }
leftover=$(find "${TMPDIR:-/tmp}" -maxdepth 2 \( -name 'orvelline-appdata-selftest-*' -o -name hang.sh \) -print 2>/dev/null)
[ -z "$leftover" ] || { echo "FAIL: scratch left behind: $leftover"; exit 1; }
echo PASS
