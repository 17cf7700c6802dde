#!/bin/sh
# arrangement_verb.sh EXE SETTINGS_TESTS SIMMAC: with the app running,
# "--remote render-pane" writes the Arrangement pane light and dark into a
# folder it makes (a relative one taken from the current folder), the
# pictures look like the reviewed ones, a folder that is a link or lies under
# one is refused with nothing written, and "--remote arrangement" answers with
# the JSON reading. Without the app both say it is not running.
exe=$1; tests=$2; simmac=$3
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && end_process "$app" "the app"; exit 1; }
. "$(dirname "$0")/lib.sh"
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

"$exe" --remote arrangement >/dev/null 2>&1; code=$?
[ "$code" = 2 ] || fail "with no app the report ended with $code"

# The fixture's bar has no room for the clock, the battery and the weather beside every item with the curtain open.
"$simmac" defaults write com.zentrova.orvelline clockEnabled bool false || fail "the clock stayed on"
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || fail "the battery item stayed on"
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || fail "the weather stayed on"
# The reviewed pictures show Control Center's clock at one reading.
"$simmac" knob clockReading "Mon 14 Dec  9:41" || fail "the clock's reading was not pinned"
# The reviewed pictures show every item photographed on the bar: items that
# give way to the front app's menus are off screen and would read as names.
"$simmac" knob menusTakeRoom off >/dev/null || fail "the menus' room was not set off"
"$exe" 2>"$TMPDIR/app.log" &
app=$!
wait_for 240 test -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" || fail "the app never claimed its socket"

# The reviewed pictures show the icons as photographed from the bar.
photographed() {
  r=$("$exe" --remote arrangement 2>/dev/null) || return 1
  printf '%s\n' "$r" | grep -qF '"bar": ' && ! printf '%s\n' "$r" | grep -qE '"(app icon|name only)": '
}
wait_for 240 photographed || fail "the bar's icons were never photographed"

dir="$HOME/panes/new"
out=$("$exe" --remote render-pane "$dir" 2>&1); code=$?
[ "$code" = 0 ] || fail "render-pane ended with $code: $out"
printf '%s\n' "$out" | grep -qF "Rendered the Arrangement pane: $dir/arrangement-light.png (640x" ||
  fail "render-pane said: $out"
printf '%s\n' "$out" | grep -qF ", $dir/arrangement-dark.png (640x" || fail "render-pane said: $out"
for name in light dark; do is_png "$dir/arrangement-$name.png" || fail "no $name picture"; done
ORV_ARRANGEMENT_RENDERS="$dir" "$tests" --gtest_filter='ArrangementAppRender.*' >"$TMPDIR/compare.log" 2>&1 ||
  fail "the pictures differ from the reviewed ones: $(tail -20 "$TMPDIR/compare.log")"

(cd "$HOME" && "$exe" --remote render-pane rel >/dev/null 2>&1) || fail "a relative folder was not rendered"
is_png "$HOME/rel/arrangement-dark.png" || fail "a relative folder was not made absolute"

mkdir -p "$HOME/real"
ln -s "$HOME/real" "$HOME/linked"
out=$("$exe" --remote render-pane "$HOME/linked" 2>&1); code=$?
[ "$code" = 1 ] || fail "a linked folder ended with $code: $out"
printf '%s\n' "$out" | grep -qF "is a link; give a real folder." || fail "a linked folder said: $out"
out=$("$exe" --remote render-pane "$HOME/linked/below" 2>&1); code=$?
[ "$code" = 1 ] || fail "a folder under a link ended with $code: $out"
printf '%s\n' "$out" | grep -qF "$HOME/linked is a link; give a real folder." || fail "a folder under a link said: $out"
[ -z "$(ls "$HOME/real")" ] || fail "wrote through the link"

out=$("$exe" --remote arrangement 2>&1); code=$?
[ "$code" = 0 ] || fail "the report ended with $code: $out"
for key in '"persona": "At a glance"' '"conceal27": {' '"personaSeat": "Main Stage"' '"yourSeat": ' '"pictures": {'; do
  printf '%s\n' "$out" | grep -qF "$key" || fail "the report lacks $key: $out"
done

end_process $app "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
grep -q "Orvelline: remote arrangement -> Rendered the Arrangement pane" "$TMPDIR/app.log" ||
  fail "the app did not log its answer"
echo PASS
