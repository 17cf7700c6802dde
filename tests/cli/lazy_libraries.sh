#!/bin/sh
# lazy_libraries.sh EXE: the drawing stack and ICU are not among the
# libraries the executable needs at start; a run that draws nothing never
# loads them, and one that draws does.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
heavy='lib(cairo|pango|glib|gobject|fontconfig|harfbuzz|freetype|icu)'

needed=$(readelf -d "$exe" | grep NEEDED) || fail "readelf could not read $exe"
echo "$needed" | grep -Eq "$heavy" && fail "needed at start: $(echo "$needed" | grep -E "$heavy")"

loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -E "file=$heavy" | sed 's/^ *[0-9]*: *//'; }
for args in "--bogus" "--events"; do
  # shellcheck disable=SC2086
  got=$(loaded "$exe" $args)
  [ -z "$got" ] || fail "$args loaded: $got"
done
got=$(loaded "$exe" --separator-sheet "$HOME/sheet.png")
echo "$got" | grep -q "file=libcairo" || fail "--separator-sheet did not load Cairo"
echo "PASS"
