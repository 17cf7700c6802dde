#!/bin/sh
# render_row_e2e.sh SIMMAC EXE: "--remote render-row" asks the running app to
# draw the row strip of the live bar into a PNG: a relative path is made
# absolute by the asking run, another extension is refused in the verb's own
# words, a path it cannot write is answered as not landed.
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && end_process "$app" "the app"; exit 1; }
. "$(dirname "$0")/lib.sh"
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

"$exe" 2>"$TMPDIR/app.log" &
app=$!
wait_for 240 test -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" || fail "the app never claimed its socket"

mkdir -p "$HOME/shots"
remote_expect 0 "Rendered the row strip to $HOME/shots/row.png (" render-row "$HOME/shots/row.png"
is_png "$HOME/shots/row.png" || fail "no PNG written"
cd "$HOME" || fail "no HOME"
remote_expect 0 "Rendered the row strip to $HOME/rel.png (" render-row rel.png
remote_expect 0 "with Row 2): " render-row "$HOME/both.png" row2
remote_expect 1 "Refused: give an absolute path ending in .png (got '$HOME/row.jpg')." render-row "$HOME/row.jpg"
[ -e "$HOME/row.jpg" ] && fail "wrote a file it refused"
echo plain > "$HOME/plain"
remote_expect 1 "Refused: there is no folder $HOME/plain; nothing was written." render-row "$HOME/plain/row.png"

end_process $app "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
grep -q "remote render-row -> Rendered the row strip" "$TMPDIR/app.log" || fail "the app did not log the render"
echo PASS
