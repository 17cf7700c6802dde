#!/bin/sh
# combined_panel_shot.sh EXE: --combined-panel-shot makes a new nested folder
# (a relative one from the working folder) and leaves exactly the five
# designs in it, each line of its report in place and "ALL SHOTS RENDERED";
# a second run draws the same pixels; a folder that cannot be made fails
# every file and exits 1.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
out=$("$exe" --combined-panel-shot shots/first/nested); code=$?
[ "$code" = 0 ] || fail "the run ended with $code: $out"
for want in "PASS negative control: an empty view of panel size reads blank" \
  "PASS no-weather panel still draws real content (" "PASS and the dropped card actually shortens it (" \
  "  -> shots/first/nested/variant-E.png"; do
  printf '%s\n' "$out" | grep -qF -- "$want" || fail "no \"$want\" in: $out"
done
printf '%s\n' "$out" | grep -qE "^PASS A Stage Cards: draws real content \([0-9]+ colors, [0-9]+pt tall\)$" ||
  fail "no line of the live design: $out"
[ "$(printf '%s\n' "$out" | tail -n 2)" = "
ALL SHOTS RENDERED" ] || fail "the report ends: $out"
[ "$(ls shots/first/nested | tr '\n' ' ')" = "variant-A.png variant-B.png variant-C.png variant-D.png variant-E.png " ] ||
  fail "the folder holds: $(ls shots/first/nested)"
"$exe" --combined-panel-shot "$PWD/shots/second" >/dev/null || fail "the second run failed"
for id in A B C D E; do
  cmp -s "shots/first/nested/variant-$id.png" "shots/second/variant-$id.png" || fail "design $id drew other pixels"
done
: > blocker
out=$("$exe" --combined-panel-shot blocker/inside); code=$?
[ "$code" = 1 ] || fail "a folder under a file ended with $code: $out"
printf '%s\n' "$out" | grep -qF "FAIL blocker/inside/variant-A.png not written (" || fail "no failed file named: $out"
printf '%s\n' "$out" | grep -q "  -> " && fail "a file was reported written: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "5 FAILURE(S)" ] || fail "the report ends: $out"
echo PASS
