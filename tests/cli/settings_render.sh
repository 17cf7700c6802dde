#!/bin/sh
# settings_render.sh SIMMAC EXE: --settings-render as a person runs it. It
# passes every check on a fresh Mac and writes one PNG per built pane and
# the signed-in Account pane into the folder given (relative ones too);
# without a folder into a private folder of its own that the "wrote" line
# names; the live plan stays absent although another manager's profile is
# stored; without Accessibility the Arrangement pane is judged by its
# permission card.
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
plan="$HOME/Library/Application Support/Orvelline/icon-plan.json"

"$simmac" incumbent profile "com.example.third,com.example.first" "com.example.hidden" "" >/dev/null ||
  fail "no incumbent profile"
cd "$HOME" || fail "no HOME"
out=$("$exe" --settings-render renders) || fail "exited $?: $(printf '%s\n' "$out" | grep -v '^PASS')"
printf '%s\n' "$out" | grep '^FAIL' && fail "a check failed"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "ALL CHECKS PASSED" ] || fail "no verdict: $(printf '%s\n' "$out" | tail -n 3)"
printf '%s\n' "$out" | grep -qx "wrote renders" || fail "no wrote line"
for pane in general "menu bar items" arrangement clock combined weather battery metrics rules account; do
  if printf '%s\n' "$out" | grep -qi "^LEFT OUT light/$pane:"; then continue; fi
  is_png "$HOME/renders/light-$pane.png" || fail "no picture of $pane"
done
is_png "$HOME/renders/light-account-signed-in.png" || fail "no signed-in Account picture"
[ -e "$plan" ] && fail "the run wrote the live plan"

"$simmac" revoke Accessibility com.zentrova.orvelline >/dev/null || fail "could not revoke"
out=$("$exe" --settings-render) || fail "without a folder or Accessibility exited $?: $(printf '%s\n' "$out" | grep '^FAIL')"
printf '%s\n' "$out" | grep -q '^NOT MEASURED light/Arrangement: ' || fail "no NOT MEASURED Arrangement line"
printf '%s\n' "$out" | grep -q '^PASS light/Arrangement: .* (permission card)$' || fail "no permission-card line"
folder=$(printf '%s\n' "$out" | sed -n 's/^wrote //p')
[ -n "$folder" ] && [ -d "$folder" ] || fail "the wrote line names no folder: $folder"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the folder of the run is not private: $(stat -c %a "$folder")"
is_png "$folder/light-general.png" || fail "no picture in the run's own folder"
rm -rf "$folder"
[ -e "$plan" ] && fail "the second run wrote the live plan"
echo PASS
