#!/bin/bash
# profiles_selftest.sh SIMMAC EXE: --profiles-selftest passes on a Mac with
# a screen, runs on its own scratch folder (the person's support folder is
# byte for byte as it was, no scratch folder is left behind), and with no
# physical screen online its screen checks say NOT MEASURED and it still passes.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support"
printf 'c56b841824fb0660' > "$support/live-config-id.txt"
printf '%s' '{"show":["a"],"hide":["b"],"alwaysHide":[],"source":"","importedAt":""}' > "$support/icon-plan.json"
printf '%s' '{"c56b841824fb0660":"Built-in Retina Display"}' > "$support/profile-names.json"
state() { (cd "$support" && find . -type f ! -name events.log | sort | xargs sha256sum); }
before=$(state)
tmp=${TMPDIR:-/tmp}

run() { # expected NOT MEASURED lines
  out=$("$exe" --profiles-selftest); code=$?
  [ "$code" = 0 ] || { echo "$out"; echo "FAIL: exit $code"; exit 1; }
  [ "$(echo "$out" | tail -n 1)" = "ALL CHECKS PASSED" ] || { echo "$out"; echo "FAIL: no summary"; exit 1; }
  echo "$out" | grep -q '^FAIL ' && { echo "$out"; echo "FAIL: a check failed"; exit 1; }
  n=$(echo "$out" | grep -c '^NOT MEASURED ')
  [ "$n" = "$1" ] || { echo "$out"; echo "FAIL: $n NOT MEASURED lines, wanted $1"; exit 1; }
  [ "$(state)" = "$before" ] || { echo "FAIL: the support folder changed"; diff <(echo "$before") <(state); exit 1; }
  ls "$tmp" | grep -q '^orvelline-profiles-selftest-' && { echo "FAIL: a scratch folder was left behind"; exit 1; }
  total=$(echo "$out" | grep -cE '^(PASS|NOT MEASURED) ')
  [ "$total" = 72 ] || { echo "$out"; echo "FAIL: $total checks, wanted 72"; exit 1; }
}
run 0
"$simmac" preset headless >/dev/null || exit 1
run 5
echo "$out" | grep -qx 'NOT MEASURED the live configuration has at least one panel (0) (only virtual displays online: 0)' ||
  { echo "$out"; echo "FAIL: no NOT MEASURED line for the panel count"; exit 1; }
"$simmac" preset virtual >/dev/null || exit 1
run 5
echo "$out" | grep -q '(only virtual displays online: 1)$' || { echo "$out"; echo "FAIL: the virtual display is not counted"; exit 1; }
echo PASS
