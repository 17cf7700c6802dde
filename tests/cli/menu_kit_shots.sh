#!/bin/sh
# menu_kit_shots.sh EXE: the shots land as PNGs in a folder that is created,
# light before dark and the dialogs first; a relative folder and a folder
# that cannot be created write nothing, say why per shot and exit 1; a shot
# whose target is a symbolic link is refused while the others are written.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

dir="$HOME/shots/new"
out=$("$exe" --shot-menu-kit "$dir") || fail "--shot-menu-kit exited $?"
n=$(printf '%s\n' "$out" | wc -l)
[ "$n" -ge 2 ] || fail "only $n paths: $out"
first=$(printf '%s\n' "$out" | sed -n 1p); second=$(printf '%s\n' "$out" | sed -n 2p)
[ "$first" = "$dir/separator-text-light.png" ] || fail "first path: $first"
[ "$second" = "$dir/separator-text-dark.png" ] || fail "second path: $second"
for p in $out; do is_png "$p" || fail "not a PNG: $p"; done
[ "$(ls "$dir" | wc -l)" = "$n" ] || fail "files and printed paths differ"

out=$("$exe" --shot-menu-kit relative/shots 2>"$HOME/err"); code=$?
[ "$code" = 1 ] || fail "relative folder exited $code"
[ -z "$out" ] || fail "relative folder printed: $out"
grep -q "^FAIL separator-text-light: not written (" "$HOME/err" || fail "relative folder said: $(cat "$HOME/err")"

echo file > "$HOME/plain"
out=$("$exe" --shot-menu-kit "$HOME/plain/sub" 2>"$HOME/err"); code=$?
[ "$code" = 1 ] || fail "uncreatable folder exited $code"
[ -z "$out" ] || fail "uncreatable folder printed: $out"
[ "$(grep -c '^FAIL ' "$HOME/err")" = "$n" ] || fail "uncreatable folder: not one FAIL per shot"

mkdir -p "$HOME/linked"
echo keep > "$HOME/victim"
ln -s "$HOME/victim" "$HOME/linked/imported-dark.png"
out=$("$exe" --shot-menu-kit "$HOME/linked" 2>"$HOME/err"); code=$?
[ "$code" = 1 ] || fail "a linked target exited $code"
[ "$(printf '%s\n' "$out" | wc -l)" = "$((n - 1))" ] || fail "a linked target: the others were not all written"
grep -q "^FAIL imported-dark: not written (" "$HOME/err" || fail "a linked target said: $(cat "$HOME/err")"
[ "$(cat "$HOME/victim")" = keep ] || fail "wrote through the link"

# A folder that is a link is not followed: nothing is written in its target.
mkdir -p "$HOME/elsewhere"
ln -s "$HOME/elsewhere" "$HOME/folder-link"
out=$("$exe" --shot-menu-kit "$HOME/folder-link" 2>"$HOME/err"); code=$?
[ "$code" = 1 ] || fail "a linked folder exited $code"
[ -z "$out" ] || fail "a linked folder printed: $out"
grep -q "symbolic link" "$HOME/err" || fail "a linked folder said: $(cat "$HOME/err")"
[ -z "$(ls -A "$HOME/elsewhere")" ] || fail "wrote into the linked folder: $(ls "$HOME/elsewhere")"
echo "PASS"
