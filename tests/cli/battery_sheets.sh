#!/bin/sh
# battery_sheets.sh EXE: the battery design sheets and mark ballots on a fresh
# machine. Defaults land in the temporary folder ("--dark" after the flag is a
# flag, never a path); relative paths are taken from the working folder; a
# planted default folder, an unwritable folder and a link are refused with a
# line and exit 1; the held ballot leaves the held look as it was.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
tmp=${TMPDIR%/}

out=$("$exe" --battery-variants --dark --charging) || fail "--battery-variants exited $?"
[ "$out" = "wrote $tmp/battery-variants.png" ] || fail "--battery-variants printed: $out"
is_png "$tmp/battery-variants.png" || fail "no sheet at the default path"
[ ! -e ./--dark ] && [ ! -e "$HOME/--dark" ] || fail "a flag was taken for a path"

mkdir -p "$HOME/work" && cd "$HOME/work" || fail "no working folder"
out=$("$exe" --battery-variant-pngs pngs --dark) || fail "--battery-variant-pngs exited $?"
[ "$out" = "wrote 7 variants to $HOME/work/pngs" ] || fail "--battery-variant-pngs printed: $out"
for id in column tagOverNumber inline columnReversed inGlyph numberOnly stacked; do
  is_png "pngs/$id-dark.png" || fail "no $id-dark.png"
  grep -q "\"file\": \"$id-dark.png\"" pngs/variants.json || fail "variants.json lacks $id"
done
[ "$(grep -o '"id": "[a-zA-Z]*"' pngs/variants.json | tr -d '\n')" = \
  '"id": "column""id": "tagOverNumber""id": "inline""id": "columnReversed""id": "inGlyph""id": "numberOnly""id": "stacked"' ] ||
  fail "variants.json out of order"

out=$("$exe" --battery-shot shot.png) || fail "--battery-shot exited $?"
[ "$out" = "wrote $HOME/work/shot.png" ] && is_png shot.png || fail "--battery-shot printed: $out"

out=$("$exe" --mark-thin) || fail "--mark-thin exited $?"
printf '%s\n' "$out" | grep -q '^thin-thin1: bars [0-9.]*pt wide$' || fail "--mark-thin printed: $out"
is_png "$tmp/mark-thin/thin-thin2.png" || fail "no thin ballot in the default folder"
[ "$(stat -c %a "$tmp/mark-thin")" = 700 ] || fail "the default folder is not private"

out=$("$exe" --clam-marker-options clam) || fail "--clam-marker-options exited $?"
printf '%s\n' "$out" | grep -qx 'marker-none: nothing at all' || fail "the none marker printed: $out"
[ "$(ls clam | wc -l)" = 11 ] || fail "clam holds $(ls clam)"

out=$("$exe" --pause-weights weights) || fail "--pause-weights exited $?"
printf '%s\n' "$out" | grep -q '^apple pause.fill measured: bar ' || fail "--pause-weights printed: $out"

out=$("$exe" --held-concepts held) || fail "--held-concepts exited $?"
[ "$(printf '%s\n' "$out" | tail -1)" = "wrote $HOME/work/held/held-ballot.png" ] || fail "--held-concepts printed: $out"
[ "$(ls held/strip-*.png | wc -l)" = 5 ] || fail "held holds $(ls held)"

# Refusals: a default folder that is a link, a folder under a file, a link as the file.
mkdir -p "$HOME/elsewhere" && ln -s "$HOME/elsewhere" "$tmp/held-concepts"
out=$("$exe" --held-concepts); code=$?
[ "$code" = 1 ] || fail "a linked default folder exited $code"
printf '%s\n' "$out" | grep -q "^could not use the folder $tmp/held-concepts: " || fail "the linked folder said: $out"
[ -z "$(ls "$HOME/elsewhere")" ] || fail "wrote through the linked folder"

echo file > blocker
out=$("$exe" --battery-variant-pngs blocker/inside); code=$?
[ "$code" = 1 ] || fail "an impossible folder exited $code"
printf '%s\n' "$out" | grep -q '^could not write column.png: ' && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] ||
  fail "an impossible folder printed: $out"
out=$("$exe" --mark-thin blocker/inside); code=$?
[ "$code" = 1 ] || fail "an unwritable ballot exited $code"
[ "$(printf '%s\n' "$out" | grep -c '^could not write thin-')" = 3 ] || fail "the unwritable ballot printed: $out"

echo keep > victim && ln -s "$HOME/work/victim" link.png
out=$("$exe" --battery-shot link.png); code=$?
[ "$code" = 1 ] && [ "$(cat victim)" = keep ] || fail "a link as the sheet exited $code: $out"
echo "PASS"
