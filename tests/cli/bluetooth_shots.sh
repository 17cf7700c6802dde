#!/bin/sh
# bluetooth_shots.sh EXE panel|bars: --bluetooth-panel-shot or --bluetooth-bar-variants
# fill a relative folder under the working one with every panel, glyph sheet
# and bar picture and pass their checks; the manifest lists a quiet style's
# hidden scenarios as 0 wide with no picture; a folder that cannot be made
# and a link in a file's place are failures; without a folder neither flag
# is taken.
set -u
exe=$1 part=$2
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
mkdir -p "$HOME/work" && cd "$HOME/work" || fail "no working folder"

if [ "$part" = panel ]; then
out=$("$exe" --bluetooth-panel-shot shots) || fail "the panel shot exited $?: $(printf '%s\n' "$out" | grep FAIL)"
for f in one three pending none empty off nobrevanto detailed failed; do
  for m in light dark; do is_png "shots/bluetooth-panel-$f-$m.png" || fail "no $f-$m panel"; done
done
for g in apple-on apple-off drawn-on; do is_png "shots/glyph-$g.png" || fail "no $g glyph sheet"; done
[ "$(ls shots | wc -l)" -eq 21 ] || fail "other files: $(ls shots)"
[ "$(printf '%s\n' "$out" | grep -c '^PASS .*: draws real content (')" -eq 18 ] || fail "content lines: $out"
[ "$(printf '%s\n' "$out" | grep -c '^PASS .*: no text is drawn cut with an ellipsis$')" -eq 18 ] || fail "drawn cut lines: $out"
[ "$(printf '%s\n' "$out" | grep -c '^PASS ')" -eq 70 ] || fail "not every check passed: $out"
[ "$(printf '%s\n' "$out" | tail -n 2)" = "ALL CHECKS PASSED
wrote shots" ] || fail "summary: $out"
flag=--bluetooth-panel-shot
mkdir linked && echo kept > target && ln -s "$PWD/target" linked/glyph-apple-on.png
out=$("$exe" --bluetooth-panel-shot linked); code=$?
[ "$code" = 1 ] || fail "a linked file exited $code: $out"
printf '%s\n' "$out" | grep -q "^FAIL linked/glyph-apple-on.png: not written (" || fail "the link was followed: $out"
[ "$(cat target)" = kept ] || fail "the link's target was written"
else

out=$("$exe" --bluetooth-bar-variants bars) || fail "the bar variants exited $?: $(printf '%s\n' "$out" | grep FAIL)"
[ "$(printf '%s\n' "$out" | grep -c '^PASS ')" -eq 13 ] || fail "not every check passed: $out"
[ "$(ls bars/*.png | wc -l)" -eq 84 ] || fail "pictures: $(ls bars)"
for s in stacked inline rune counted; do
  for id in off none visionpro mic airpods two three low nobattery; do
    is_png "bars/$s-$id.png" && is_png "bars/$s-$id-dark.png" || fail "no $s-$id pictures"
  done
done
for id in off none visionpro; do
  [ -e "bars/quiet-$id.png" ] && fail "a picture for quiet $id"
  sed -n '/"quiet": {/,/}/p' bars/variants.json | grep -q "\"$id\": 0" || fail "quiet $id is not 0 wide: $(cat bars/variants.json)"
done
grep -q '"label": "Only your Vision Pro' bars/variants.json || fail "no scenario labels"
flag=--bluetooth-bar-variants
fi

echo plain > plain
out=$("$exe" $flag plain/sub); code=$?
[ "$code" = 1 ] || fail "$flag into a folder that cannot be made exited $code: $out"
printf '%s\n' "$out" | grep -q "^FAIL the folder plain/sub could not be made" || fail "$flag: no folder failure: $out"
out=$("$exe" $flag); code=$?
[ "$code" = 2 ] || fail "$flag without a folder exited $code: $out"
echo PASS
