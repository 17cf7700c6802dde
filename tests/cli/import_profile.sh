#!/bin/bash
# import_profile.sh SIMMAC EXE: another menu-bar manager's arrangement. The
# command-line import writes it as the live plan, left to right and stamped;
# without one it says so and writes nothing. The board renderer draws an
# adopted arrangement without writing the live plan or leaving its copy.
simmac=$1; exe=$2
plan="$HOME/Library/Application Support/Orvelline/icon-plan.json"
fail() { echo "FAIL: $1"; [ -f "$plan" ] && cat "$plan"; exit 1; }

# The stamp is the Mac's local minute: a zone half an hour off the hour shows it.
"$simmac" tz Asia/Kolkata || fail "simmac refused the zone"
"$simmac" incumbent profile "com.example.third,com.example.second,com.example.first" "com.example.hidden" \
  "com.example.always" || fail "simmac refused the profile"
"$simmac" incumbent | grep -q '^com.surteesstudios.Bartender: Show "com.example.third,com.example.second,com.example.first"' ||
  fail "simmac does not show the stored profile: $("$simmac" incumbent)"

# The render adopts into a copy of its own: the live plan is never written.
out=$("$exe" --bucket-render "$HOME/r") || fail "the render exited $?: $out"
[ -f "$HOME/r/bucket-light.png" ] || fail "no picture"
[ -e "$plan" ] && fail "the render wrote the live plan"
ls "$TMPDIR" | grep -q '^orvelline-cli-plan-' && fail "the render left its plan copy: $(ls "$TMPDIR")"

before=$(date +%s)
out=$("$exe" --import-profile); code=$?
after=$(date +%s)
[ "$code" = 0 ] || fail "the import exited $code: $out"
[ "$out" = "imported 3 shown / 1 hidden / 1 always hidden, ordered left to right" ] || fail "the import printed: $out"
[ "$(wc -l < "$plan")" -le 1 ] || fail "the plan is not one compact line"
grep -q '"show":\["com.example.first","com.example.second","com.example.third"\]' "$plan" || fail "show is not left to right"
grep -q '"alwaysHide":\["com.example.always"\]' "$plan" || fail "always hidden is missing"
grep -q '"source":"the incumbent"' "$plan" || fail "the source is missing"
stamp=$(sed 's/.*"importedAt":"\([^"]*\)".*/\1/' "$plan")
minute() { TZ=Asia/Kolkata date -d "@$1" '+%Y-%m-%d %H:%M'; }
[ "$stamp" = "$(minute "$before")" ] || [ "$stamp" = "$(minute "$after")" ] ||
  fail "the stamp is not the minute of the import: $stamp"

"$simmac" incumbent none || fail "simmac could not remove the profile"
"$simmac" incumbent | grep -q "com.surteesstudios.Bartender: no profile" || fail "the profile is still stored"
rm -f "$plan"
out=$("$exe" --import-profile); code=$?
[ "$code" = 1 ] || fail "an import of nothing exited $code: $out"
[ "$out" = "no arrangement from another menu-bar manager was found on this Mac" ] || fail "an import of nothing printed: $out"
[ -e "$plan" ] && fail "an import of nothing wrote a plan"

# The Setapp build's profile is found too.
"$simmac" incumbent profile "" "com.example.h2,com.example.h1" "" --setapp || fail "simmac refused the Setapp profile"
out=$("$exe" --import-profile) || fail "the Setapp import exited $?: $out"
[ "$out" = "imported 0 shown / 2 hidden / 0 always hidden, ordered left to right" ] || fail "the Setapp import printed: $out"
grep -q '"hide":\["com.example.h1","com.example.h2"\]' "$plan" || fail "the Setapp lists are not left to right"
echo PASS
