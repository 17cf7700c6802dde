#!/bin/sh
# glyphs_app_archive.sh EXE: the running app photographs the bar into the
# live archive; command-line runs at the same time (the self test and the
# report) leave its index and files exactly as they were.
exe=$1
glyphs="$HOME/Library/Application Support/Orvelline/glyphs"
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && end_process "$app" "the app"; exit 1; }
. "$(dirname "$0")/lib.sh"
"$exe" 2>"$TMPDIR/app.log" &
app=$!
# The index is written once, as the launch's photograph pass ends.
wait_for 240 test -s "$glyphs/index.json" || fail "the app never wrote its archive"
cp "$glyphs/index.json" "$TMPDIR/index.before"
ls "$glyphs" > "$TMPDIR/files.before"
grep -q 'com.getdropbox.dropbox\\u0001Dropbox' "$glyphs/index.json" || fail "no Dropbox entry in the index"
"$exe" --glyphs-selftest >"$TMPDIR/selftest.out" 2>/dev/null &
st=$!
"$exe" --glyph-report >"$TMPDIR/report.out" 2>/dev/null || fail "--glyph-report failed beside the app"
wait $st || fail "--glyphs-selftest failed beside the app: $(grep FAIL "$TMPDIR/selftest.out")"
cmp -s "$glyphs/index.json" "$TMPDIR/index.before" || fail "the index changed"
ls "$glyphs" > "$TMPDIR/files.after"
cmp -s "$TMPDIR/files.before" "$TMPDIR/files.after" || fail "archive files changed"
# Every file the index names exists.
for f in $(grep -o '"file":"[^"]*"' "$glyphs/index.json" | sed 's/"file":"\(.*\)"/\1/'); do
  [ -f "$glyphs/$f" ] || fail "the index names a missing file: $f"
done
end_process $app "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
echo PASS
