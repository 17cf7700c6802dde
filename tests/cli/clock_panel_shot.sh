#!/bin/sh
# clock_panel_shot.sh EXE SIMMAC: --clock-panel-shot draws the person's clock
# dropdown light and dark, 300 pt wide, into the folder it is given (made
# private), prints each content line, that no text is cut (nor drawn cut)
# and, once the file
# is written, its arrow line; a folder it cannot make and a file it cannot
# write are failures;
# the person's world clocks and calendar access are read, never changed.
exe=$1 simmac=$2
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

"$simmac" grant Calendars com.zentrova.orvelline >/dev/null || fail "no grant"
"$simmac" defaults write com.zentrova.orvelline clockTimeTravel bool true || fail "no setting"
before=$("$simmac" defaults read com.zentrova.orvelline)

out=$("$exe" --clock-panel-shot "$HOME/a/shots") || fail "exited $?: $out"
printf '%s\n' "$out" | sed 's/([0-9]* colors, 300x[0-9]*pt)/(N colors, 300xHpt)/' > "$TMPDIR/lines"
printf '%s\n' "PASS light: draws real content (N colors, 300xHpt)" "PASS light: no value or hero text is cut" \
  "PASS light: no text is drawn cut with an ellipsis" "  -> $HOME/a/shots/clock-panel-light.png" \
  "PASS dark: draws real content (N colors, 300xHpt)" "PASS dark: no value or hero text is cut" \
  "PASS dark: no text is drawn cut with an ellipsis" "  -> $HOME/a/shots/clock-panel-dark.png" "" \
  "ALL SHOTS RENDERED" > "$TMPDIR/want"
cmp -s "$TMPDIR/lines" "$TMPDIR/want" || fail "printed: $out"
for mode in light dark; do
  is_png "$HOME/a/shots/clock-panel-$mode.png" || fail "no $mode picture"
  n=$(printf '%s\n' "$out" | sed -n "s/^PASS $mode: draws real content (\([0-9]*\) colors.*/\1/p")
  [ "$n" -ge 24 ] || fail "$mode has $n colours"
done
[ "$(stat -c %a "$HOME/a/shots")" = 700 ] || fail "the folder the run made is not private"
[ "$("$simmac" defaults read com.zentrova.orvelline)" = "$before" ] || fail "the settings changed"
"$simmac" grants | grep -i calendar | grep "com.zentrova.orvelline" | grep -q allowed || fail "the calendar access changed"

echo plain > "$HOME/plain"
out=$("$exe" --clock-panel-shot "$HOME/plain/shots"); code=$?
[ "$code" = 1 ] || fail "a folder that cannot be made exited $code: $out"
for mode in light dark; do
  printf '%s\n' "$out" | grep -q "^FAIL $mode: not written (" || fail "no $mode failure: $out"
done
printf '%s\n' "$out" | grep -q -- "->" && fail "an arrow line for a picture never written: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "2 FAILURE(S)" ] || fail "the failures were not counted: $out"

mkdir -p "$HOME/linked" && echo kept > "$HOME/target"
ln -s "$HOME/target" "$HOME/linked/clock-panel-dark.png"
out=$("$exe" --clock-panel-shot "$HOME/linked"); code=$?
[ "$code" = 1 ] || fail "a linked picture exited $code: $out"
printf '%s\n' "$out" | grep -q "^  -> $HOME/linked/clock-panel-light.png" || fail "light was not written: $out"
printf '%s\n' "$out" | grep -q "^FAIL dark: not written (" || fail "the link was followed: $out"
[ "$(cat "$HOME/target")" = kept ] || fail "the link's target was written"
echo PASS
