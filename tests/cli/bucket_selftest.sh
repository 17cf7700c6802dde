#!/bin/bash
# bucket_selftest.sh SIMMAC EXE PRESET fresh|untouched: on a simulated Mac
# set to PRESET ("default" leaves it as it starts), --bucket-selftest prints
# "ALL CHECKS PASSED" and exits 0. "untouched" first gives the person
# preferences, a plan and a seen-apps record, and then requires every file of
# the home folder (scratch suites aside) and of the simulated Mac, and its
# bar, byte-identical after the run.
simmac=$1; exe=$2; preset=$3; mode=$4
"$simmac" show >/dev/null || exit 1
if [ "$preset" != default ]; then
  "$simmac" preset "$preset" >/dev/null || { echo "FAIL: preset $preset"; exit 1; }
fi
if [ "$mode" = untouched ]; then
  prefs="$HOME/Library/Preferences"
  support="$HOME/Library/Application Support/Orvelline"
  mkdir -p "$prefs" "$support"
  cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>hideCollapsed</key><false/>
<key>hideTwoDividers</key><true/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>640</real>
</dict></plist>
PLIST
  printf '%s' '{"show":["com.apple.Safari-Item-0"],"hide":["special.AllOtherItems"],"alwaysHide":["com.apple.Music-Item-0"],"source":"Edited here","importedAt":""}' \
    > "$support/icon-plan.json"
  printf '%s' '{"firstSeen":{"com.apple.finder":1700000000},"adopted":true}' > "$support/seen-apps.json"
fi
snapshot() {
  find "$HOME" -type f ! -name 'orvelline.selftest.*' ! -name 'orvelline.cli.collapsed.plist*' -print |
    LC_ALL=C sort | while read -r f; do sha256sum "$f"; done
  find "$ORV_SIMMAC" -type f -print | LC_ALL=C sort | while read -r f; do sha256sum "$f"; done
  "$simmac" show
}
before=$(snapshot)
out=$("$exe" --bucket-selftest 2>&1); code=$?
[ "$code" = 0 ] || { echo "$out" | grep -v '^PASS'; echo "FAIL: exit code $code"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "ALL CHECKS PASSED" ] || { echo "$out"; echo "FAIL: no closing line"; exit 1; }
echo "$out" | grep -q '^FAIL' && { echo "$out" | grep '^FAIL'; echo "FAIL: a FAIL line"; exit 1; }
if [ "$mode" = untouched ]; then
  after=$(snapshot)
  [ "$before" = "$after" ] || { echo "FAIL: the person's state changed"; diff <(echo "$before") <(echo "$after"); exit 1; }
fi
echo PASS
