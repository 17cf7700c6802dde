#!/bin/bash
# restore_selftests_untouched.sh SIMMAC EXE FLAG...: each self test passes and
# leaves the person's preferences and the support folder byte for byte as
# they were, a "launchStageClosed" of an unusual type included. Only
# scan-high-water.txt may change: a self test keeps it there on purpose.
simmac=$1; exe=$2; shift 2
"$simmac" show >/dev/null || exit 1
prefs="$HOME/Library/Preferences"
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support"
own="$prefs/com.zentrova.orvelline.plist"
{ echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<plist version="1.0"><dict>'
  echo '<key>launchStageClosed</key><string>sometimes</string>'
  echo '<key>arrangementKeepEnabled</key><true/>'
  echo '<key>NSStatusItem Preferred Position orvelline.logo</key><real>700</real>'
  echo '</dict></plist>'; } > "$own"
printf '%s' '["com.example.stuck"]' > "$support/drag-futility.json"
state() {
  find "$prefs" "$support" -type f ! -name scan-high-water.txt -print0 | sort -z | xargs -0 sha256sum
}
before=$(state)
for flag in "$@"; do
  out=$("$exe" "$flag") || { echo "$out"; echo "FAIL: $flag failed"; exit 1; }
  after=$(state)
  [ "$after" = "$before" ] || { diff <(echo "$before") <(echo "$after"); echo "FAIL: $flag changed the person's files"; exit 1; }
done
echo PASS
