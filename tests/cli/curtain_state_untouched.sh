#!/bin/bash
# curtain_state_untouched.sh SIMMAC EXE [--preset NAME] FLAG...: each self
# test passes and leaves every file of the person's state (the home folder,
# the scratch suites aside), every file of the simulated Mac and its bar
# byte-identical.
simmac=$1; exe=$2; shift 2
"$simmac" show >/dev/null || exit 1
# The simulated Mac writes its permission records on first reading them.
"$simmac" grants >/dev/null || exit 1
if [ "${1:-}" = --preset ]; then
  "$simmac" preset "$2" >/dev/null || { echo "FAIL: preset $2"; exit 1; }
  shift 2
fi
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs"
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>hideCollapsed</key><false/>
<key>hideAutoCollapseSeconds</key><real>600</real>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>640</real>
<key>orvellineSeparatorSeatBeforeCollapse</key><real>638</real>
</dict></plist>
PLIST
snapshot() {
  # The font library's cache (drawn text fills it) is the host's, not the person's.
  find "$HOME" -path "$HOME/.cache/fontconfig" -prune -o -type f ! -name 'orvelline.selftest.*' \
    ! -name 'orvelline.cli.collapsed.plist*' -print |
    LC_ALL=C sort | while read -r f; do sha256sum "$f"; done
  find "$ORV_SIMMAC" -type f -print | LC_ALL=C sort | while read -r f; do sha256sum "$f"; done
  # Control Center's clock tells the time: its reading may turn over a minute
  # between the two snapshots; its place and width are still compared.
  "$simmac" show | sed -E 's/^(.* Control Center +Clock +pinned +Clock).*/\1/'
}
before=$(snapshot)
for flag in "$@"; do
  out=$("$exe" "$flag" 2>&1) || { echo "FAIL: $flag failed"; echo "$out" | grep -v '^PASS'; exit 1; }
  echo "$out" | grep -q '^ALL CHECKS PASSED$' || { echo "FAIL: $flag did not pass"; exit 1; }
done
after=$(snapshot)
[ "$before" = "$after" ] || { echo "FAIL: the person's state changed"; diff <(echo "$before") <(echo "$after"); exit 1; }
echo PASS
