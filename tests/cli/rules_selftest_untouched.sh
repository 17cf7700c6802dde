#!/bin/bash
# rules_selftest_untouched.sh EXE: --rules-selftest passes, leaves the
# person's rules file byte for byte as it was, never touches the support
# folder's restorer file, and leaves no scratch file behind; entries another
# run left in the temporary folder under names a run might pick are no obstacle.
exe=$1
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support"
printf '%s' '[{"when":{"afterHour":{"_0":21}},"then":[{"hide":{"_0":"clock"}}],"enabled":true}]  ' > "$support/rules.json"
before=$(sha256sum "$support/rules.json")
out=$("$exe" --rules-selftest) || { echo "$out"; echo "FAIL: the self test failed"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "ALL CHECKS PASSED" ] || { echo "$out"; echo "FAIL: no summary"; exit 1; }
[ "$(echo "$out" | grep -c '^PASS ')" = 163 ] || { echo "$out"; echo "FAIL: not 163 PASS lines"; exit 1; }
[ "$(sha256sum "$support/rules.json")" = "$before" ] || { echo "FAIL: the person's rules file changed"; exit 1; }
[ -e "$support/rules-restore.json" ] && { echo "FAIL: the support folder's restorer file was written"; exit 1; }
tmp=${TMPDIR:-/tmp}
ls "$tmp" | grep -E '^orvelline-(runner-test|runner-rules|restore-test|rules-selftest)-' && {
  echo "FAIL: a scratch file was left behind"; exit 1; }
# Folders squatting on names derived from the run's process id (exec keeps it).
squat=$(sh -c 'for n in runner-test runner-rules restore-test rules-selftest; do
    mkdir -p "$1/orvelline-$n-$$.json/x"; done; exec "$0" --rules-selftest' "$exe" "$tmp") ||
  { echo "$squat" | grep '^FAIL'; echo "FAIL: the self test failed beside entries another run left"; exit 1; }
# With no rules file, its absence stays an absence.
rm "$support/rules.json"
"$exe" --rules-selftest >/dev/null || { echo "FAIL: the self test failed without a rules file"; exit 1; }
[ -e "$support/rules.json" ] && { echo "FAIL: a rules file appeared"; exit 1; }
echo PASS
