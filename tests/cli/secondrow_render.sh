#!/bin/sh
# secondrow_render.sh SIMMAC EXE: --secondrow-render creates the folder it is
# given, relative or absolute, writes second-row.png from a fresh census and
# says so only once it is written; it changes none of the person's files; a
# folder it cannot write into is a FAIL line and exit 1; without
# Accessibility it renders nothing.
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
check="PASS the rendered row is not blank when items exist (0 items)"
# The fixture's bar with every item on it: the row stays empty only while no
# item gives way to the front app's menus (their room would fill it).
"$simmac" knob menusTakeRoom off >/dev/null || fail "the knob could not be set"

# A first run settles the support folder; the second must change nothing of the person's.
"$exe" --secondrow-render "$HOME/first" >/dev/null || fail "the first run failed"
touch "$TMPDIR/marker"
out=$("$exe" --secondrow-render "$HOME/a/b") || fail "absolute folder exited $?: $out"
echo "$out" | head -1 | grep -qx "row holds 0 off-screen items; [0-9]* real glyphs live" || fail "absolute folder printed: $out"
[ "$(echo "$out" | tail -n +2)" = "$check
wrote $HOME/a/b/second-row.png

ALL CHECKS PASSED" ] || fail "absolute folder printed: $out"
is_png "$HOME/a/b/second-row.png" || fail "no PNG in the absolute folder"
# The event log is every run's diagnostics (a slow census walk is noted), not the person's.
changed=$(find "$HOME" -newer "$TMPDIR/marker" -type f ! -path "$HOME/a/*" ! -name 'events.log*')
[ -z "$changed" ] || fail "the render changed the person's files: $changed"

cd "$HOME" || fail "no HOME"
out=$("$exe" --secondrow-render rel/row) || fail "relative folder exited $?: $out"
echo "$out" | grep -qx "wrote rel/row/second-row.png" || fail "relative folder printed: $out"
is_png "$HOME/rel/row/second-row.png" || fail "no PNG in the relative folder"

echo plain > "$HOME/plain"
out=$("$exe" --secondrow-render "$HOME/plain"); code=$?
[ "$code" = 1 ] || fail "a file as the folder exited $code"
echo "$out" | grep -q "^FAIL the row is written to $HOME/plain/second-row.png" || fail "a file as the folder printed: $out"
echo "$out" | grep -q "^wrote" && fail "claimed a write: $out"
echo "$out" | grep -qx "1 FAILURE(S)" || fail "no failure count: $out"

"$simmac" revoke Accessibility com.zentrova.orvelline >/dev/null || fail "simmac revoke"
"$simmac" revoke Accessibility com.apple.Terminal >/dev/null || fail "simmac revoke"
out=$("$exe" --secondrow-render "$HOME/nogrant"); code=$?
[ "$code" = 1 ] || fail "without Accessibility exited $code"
[ "$out" = "accessibility not readable in this context; nothing to render" ] || fail "without Accessibility printed: $out"
[ -e "$HOME/nogrant/second-row.png" ] && fail "rendered without Accessibility"
echo "PASS"
