#!/bin/sh
# render_layout.sh EXE KEEP: the running app draws the Menu Bar Items editor
# for the live bar at a path the command line names (a relative one made
# absolute from the current folder) and says what it drew; a path that is
# not an absolute .png is refused in the verb's own words, and an existing
# file that is not a PNG is left alone. The picture is kept in KEEP to look at.
exe=$1 keep=$2
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && end_process "$app" "the app"; exit 1; }
. "$(dirname "$0")/lib.sh"
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }

# The apps left of the camera housing go to Row 1, so the Main Stage fits
# on one line and the housing is drawn into it.
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support" || fail "no support folder"
printf '%s' '{"show":[],"hide":["com.zentrova.kestrelo","com.anthropic.claudefordesktop","com.backblaze.bzbmenu",
"com.zentrova.drovik","com.example.vpn","com.zentrova.prandel","com.zentrova.zelbrow","com.zentrova.ombreldesktop"],
"alwaysHide":[],"source":"test","importedAt":""}' > "$support/icon-plan.json"

# The divider is seated left of every app, so the apps the plan keeps shown
# stand on the Main Stage, on both sides of the housing.
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs" || fail "no preferences folder"
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>1700</real>
</dict></plist>
PLIST

"$exe" 2>"$TMPDIR/app.log" &
app=$!
wait_for 240 test -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" || fail "the app never claimed its socket"

cd "$TMPDIR" || fail "no TMPDIR"
out=$("$exe" --remote render-layout layout.png 2>/dev/null); code=$?
[ "$code" = 0 ] || fail "render-layout ended with $code: $out"
case "$out" in
"Rendered the Menu Bar Items view to $TMPDIR/layout.png (727x"*"pt, the width of the default Settings size): "*" icons, notch drawn, "*" real icon images cached.") ;;
*) fail "render-layout printed: $out" ;;
esac
is_png "$TMPDIR/layout.png" || fail "no PNG written"
mkdir -p "$keep" && cp "$TMPDIR/layout.png" "$keep/layout.png"

out=$("$exe" --remote render-layout /tmp/shot.jpg 2>/dev/null); code=$?
[ "$code" = 1 ] || fail "a .jpg path ended with $code: $out"
[ "$out" = "Refused: give an absolute path ending in .png (got '/tmp/shot.jpg')." ] || fail "a .jpg path printed: $out"

echo "not a picture" > "$TMPDIR/notes.png"
out=$("$exe" --remote render-layout notes.png 2>/dev/null); code=$?
[ "$code" = 1 ] || fail "a file that is not a PNG ended with $code: $out"
[ "$(cat "$TMPDIR/notes.png")" = "not a picture" ] || fail "the file that is not a PNG was overwritten"

end_process $app "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
grep -q "remote render-layout -> Rendered" "$TMPDIR/app.log" || fail "the app did not log the render"
echo PASS
