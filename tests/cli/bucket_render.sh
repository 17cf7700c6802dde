#!/bin/sh
# bucket_render.sh EXE: --bucket-render draws the board light and dark into
# the folder it is given (relative ones too) or the temporary folder's
# orvelline-bucket, prints only its check lines and the closing line, and
# counts a picture it could not write as a failure (exit 1).
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

check_run() { # folder-as-given folder-on-disk
  out=$("$exe" --bucket-render "$1") || fail "folder $1 exited $?: $out"
  printf '%s\n' "$out" | sed 's/([0-9]* colors)/(N colors)/' > "$TMPDIR/lines"
  printf '%s\n' "PASS negative control: an empty view captures as blank (N colors)" \
    "PASS light: the panel drew (N colors)" "PASS dark: the panel drew (N colors)" "" "ALL RENDERS PASSED" \
    > "$TMPDIR/want"
  cmp -s "$TMPDIR/lines" "$TMPDIR/want" || fail "folder $1 printed: $out"
  for pass in light dark; do is_png "$2/bucket-$pass.png" || fail "no $pass picture in $2"; done
}

check_run "$HOME/boards" "$HOME/boards"
check_run "$HOME/boards" "$HOME/boards" # a second run overwrites both
cd "$HOME" || fail "no HOME"
check_run rel/boards "$HOME/rel/boards"
out=$("$exe" --bucket-render) || fail "no folder exited $?: $out"
for pass in light dark; do is_png "$TMPDIR/orvelline-bucket/bucket-$pass.png" || fail "no default $pass picture"; done

echo plain > "$HOME/plain"
out=$("$exe" --bucket-render "$HOME/plain"); code=$?
[ "$code" = 1 ] || fail "a file as the folder exited $code: $out"
printf '%s\n' "$out" | grep -q "^FAIL light: could not write $HOME/plain/bucket-light.png (" || fail "no light write failure: $out"
printf '%s\n' "$out" | grep -q "^FAIL dark: could not write $HOME/plain/bucket-dark.png (" || fail "no dark write failure: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "2 FAILURE(S)" ] || fail "the write failures were not counted: $out"
echo PASS
