#!/bin/sh
# glow_render.sh EXE: --glow-render creates the folder it is given, relative
# or absolute, writes hide-zone-glow.png and says so only once it is written;
# a folder it cannot write into is a FAIL line and exit 1.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
ramp="PASS the rendered glow ramps (not blank, not solid)"

out=$("$exe" --glow-render "$HOME/a/b") || fail "absolute folder exited $?: $out"
[ "$out" = "$ramp
wrote $HOME/a/b/hide-zone-glow.png" ] || fail "absolute folder printed: $out"
is_png "$HOME/a/b/hide-zone-glow.png" || fail "no PNG in the absolute folder"

cd "$HOME" || fail "no HOME"
out=$("$exe" --glow-render rel/glow) || fail "relative folder exited $?: $out"
[ "$out" = "$ramp
wrote rel/glow/hide-zone-glow.png" ] || fail "relative folder printed: $out"
is_png "$HOME/rel/glow/hide-zone-glow.png" || fail "no PNG in the relative folder"

echo plain > "$HOME/plain"
out=$("$exe" --glow-render "$HOME/plain"); code=$?
[ "$code" = 1 ] || fail "a file as the folder exited $code"
echo "$out" | grep -q "^FAIL the glow is written to $HOME/plain/hide-zone-glow.png" || fail "a file as the folder printed: $out"
echo "$out" | grep -q "^wrote" && fail "claimed a write: $out"

"$exe" --glow-render >/dev/null 2>&1; code=$?
[ "$code" = 2 ] || fail "without a folder exited $code"
echo "PASS"
