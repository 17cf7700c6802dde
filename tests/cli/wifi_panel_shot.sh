#!/bin/sh
# wifi_panel_shot.sh EXE: --wifi-panel-shot fills a relative folder (made
# with its parents, private) under the working one with the 128 pictures and
# prints only PASS lines; a folder that cannot be made and a link in a
# picture's place are FAIL lines and exit 1, the link's target untouched;
# without a folder the flag is not taken.
set -u
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
mkdir -p "${TMPDIR:?}/wifi-shot" && cd "$TMPDIR/wifi-shot" || fail "no working folder"
work=$(pwd -P)

out=$("$exe" --wifi-panel-shot shots/wifi) || fail "exited $?: $(printf '%s\n' "$out" | grep -v '^PASS ')"
[ -z "$(printf '%s\n' "$out" | grep -v '^PASS ')" ] || fail "lines other than PASS: $out"
[ "$(printf '%s\n' "$out" | grep -c '^PASS .*: draws real content (')" -eq 40 ] || fail "content lines: $out"
[ "$(printf '%s\n' "$out" | grep -c '^PASS .*: no value or hero text is cut$')" -eq 40 ] || fail "cut lines: $out"
[ "$(printf '%s\n' "$out" | grep -c '^PASS .*: no text is drawn cut with an ellipsis$')" -eq 40 ] || fail "drawn cut lines: $out"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 164 ] || fail "checks: $out"
[ "$(ls shots/wifi | wc -l)" -eq 128 ] || fail "files: $(ls shots/wifi)"
for f in wifi-panel-named-light wifi-panel-off-dark wifi-glyph--88 wifi-glyph-cable-wiredSolo-thunderbolt \
  path-stacked-viaWiFiMac-wifioff@8x wifi-glyph-hotspot-ostrivane-up; do
  is_png "shots/wifi/$f.png" || fail "no $f.png"
done
[ "$(stat -c %a shots) $(stat -c %a shots/wifi)" = "700 700" ] || fail "folders made open: $(stat -c %a shots shots/wifi)"

echo plain > plain
out=$("$exe" --wifi-panel-shot plain/sub); code=$?
[ "$code" = 1 ] || fail "a folder that cannot be made exited $code"
printf '%s\n' "$out" | grep -q "^FAIL folder: $work/plain/sub could not be made (" || fail "no folder line: $out"

mkdir linked && echo kept > target && ln -s "$work/target" linked/wifi-glyph--41.png
out=$("$exe" --wifi-panel-shot "$work/linked"); code=$?
[ "$code" = 1 ] || fail "a linked picture exited $code"
[ "$(printf '%s\n' "$out" | grep -v '^PASS ')" = \
  "FAIL wrote $work/linked/wifi-glyph--41.png (refused: '$work/linked/wifi-glyph--41.png' is a symbolic link)" ] ||
  fail "the link: $(printf '%s\n' "$out" | grep -v '^PASS ')"
[ "$(cat target)" = kept ] || fail "the link's target was written"
[ "$(ls linked | wc -l)" -eq 128 ] || fail "the other pictures were not written"

out=$("$exe" --wifi-panel-shot); code=$?
[ "$code" = 2 ] || fail "without a folder exited $code: $out"
echo PASS
