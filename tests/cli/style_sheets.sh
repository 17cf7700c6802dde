#!/bin/sh
# style_sheets.sh EXE: on a fresh machine both contact sheets land in the
# temporary folder by default and at an absolute path when one is given; a
# symbolic link at the target is refused with exit 1 and nothing claimed.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

for pair in "--separator-sheet separators.png separator" "--chevron-sheet chevrons.png chevron"; do
  set -- $pair
  flag=$1; name=$2; what="$3 sheet"
  out=$("$exe" "$flag") || fail "$flag exited $?"
  [ "$out" = "$what -> ${TMPDIR%/}/$name" ] || fail "$flag printed: $out"
  is_png "${TMPDIR%/}/$name" || fail "$flag wrote no PNG at ${TMPDIR%/}/$name"

  mkdir -p "$HOME/out"
  target="$HOME/out/$name"
  out=$("$exe" "$flag" "$target") || fail "$flag $target exited $?"
  [ "$out" = "$what -> $target" ] || fail "$flag $target printed: $out"
  is_png "$target" || fail "$flag wrote no PNG at $target"

  echo keep > "$HOME/victim"
  ln -sf "$HOME/victim" "$HOME/out/link.png"
  out=$("$exe" "$flag" "$HOME/out/link.png" 2>"$HOME/err"); code=$?
  [ "$code" = 1 ] || fail "$flag onto a symbolic link exited $code"
  [ -z "$out" ] || fail "$flag onto a symbolic link printed: $out"
  grep -q "symbolic link" "$HOME/err" || fail "$flag onto a symbolic link said: $(cat "$HOME/err")"
  [ "$(cat "$HOME/victim")" = keep ] || fail "$flag wrote through the link"
done
echo "PASS"
