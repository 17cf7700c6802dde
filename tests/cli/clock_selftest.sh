#!/bin/sh
# clock_selftest.sh EXE: the clock self test passes with and without a render
# path and under other locales, writes its render where it is told (104
# pixels high), leaves the person's defaults and support folder as they
# were, and with a bench font size set skips only the attributed-text checks.
set -u
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
prefs="$HOME/Library/Preferences"
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$prefs" "$support"
own="$prefs/com.zentrova.orvelline.plist"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<plist version="1.0"><dict>' \
  '<key>clockAccentHex</key><string>#00aaff</string>' '</dict></plist>' > "$own"
cp "$own" "$TMPDIR/own.before"
listing() { (cd "$support" && find . -type f | sort | xargs -r md5sum); }
before=$(listing)

mkdir -p "$TMPDIR/work" && cd "$TMPDIR/work" || exit 1
out=$("$exe" --clock-selftest clock.png) || fail "exited $?: $(printf '%s\n' "$out" | grep FAIL)"
printf '%s\n' "$out" | head -1 | grep -qx "— clock format: h ':' mm a ' || ' MMM ' ' icon-calendar-day" || fail "banner"
printf '%s\n' "$out" | grep -qx "PASS wrote render to clock.png" || fail "no render line"
[ "$(printf '%s\n' "$out" | tail -2 | head -1)" = "" ] || fail "no empty line before the summary"
[ "$(printf '%s\n' "$out" | tail -1)" = "ALL CHECKS PASSED" ] || fail "summary"
height=$(od -An -tu1 -j 20 -N 4 clock.png | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
width=$(od -An -tu1 -j 16 -N 4 clock.png | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
[ "$height" = 104 ] || fail "render is $height pixels high"
[ $((width % 2)) = 0 ] && [ "$width" -gt 200 ] || fail "render is $width pixels wide"

out=$("$exe" --clock-selftest --other 2>/dev/null); printf '%s\n' "$out" | grep -q "render" && fail "a render line without a path"
for lang in de_DE.UTF-8 ja_JP.UTF-8; do
  LANG=$lang LC_ALL=$lang "$exe" --clock-selftest >/dev/null || fail "fails under $lang"
done
cmp -s "$own" "$TMPDIR/own.before" || fail "the person's defaults changed"
[ "$(listing)" = "$before" ] || fail "the support folder changed"

printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<plist version="1.0"><dict>' \
  '<key>clockBenchFontSize</key><real>13.5</real>' '</dict></plist>' > "$own"
out=$("$exe" --clock-selftest) || fail "with a bench size: $(printf '%s\n' "$out" | grep FAIL)"
printf '%s\n' "$out" | grep -qx "NOT MEASURED: clock bench knobs are set, so the shipped metrics cannot be asserted" ||
  fail "no bench line"
printf '%s\n' "$out" | grep -q "menu bar's own type size" && fail "the attributed-text checks ran"
printf '%s\n' "$out" | grep -q "^PASS the shared bar text helper carries the clock's measured size and drop (13.5pt" ||
  fail "the bar text checks did not run at the bench size"
echo PASS
