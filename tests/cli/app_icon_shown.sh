#!/bin/sh
# app_icon_shown.sh SIMMAC EXE: the app's own icon, the mark the build draws
# into Contents/Resources/AppIcon.png, is what the simulated Mac's Dock tile
# and System Settings' privacy row show for the running app: its dark body
# and gold strokes, not the grey letter tile an app without an icon gets.
set -u
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
trap 'end_own_app "$simmac" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" dock; "$simmac" windows | awk '$2 == "layer" && $3 != 25'; exit 1; }
# Whether a PNG (read by png_rows.py) holds opaque pixels
# within 12 of each colour given as r,g,b.
holds() {
  python3 - "$(dirname "$0")" "$@" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from png_rows import rows
want = [tuple(int(v) for v in c.split(",")) for c in sys.argv[3:]]
found = set()
for y, h, bpp, line in rows(sys.argv[2]):
    for x in range(0, len(line), bpp):
        px = line[x:x + 3]
        if bpp == 3 or line[x + 3] == 255:
            for k, c in enumerate(want):
                if all(abs(px[j] - c[j]) <= 12 for j in range(3)):
                    found.add(k)
sys.exit(0 if len(found) == len(want) else 1)
EOF
}
dark=22,19,15 gold=216,188,140
icon=$bundle/Contents/Resources/AppIcon.png
grep -A1 CFBundleIconFile "$bundle/Contents/Info.plist" | grep -q '<string>AppIcon</string>' || fail "Info.plist names no AppIcon"
holds "$icon" "$dark" "$gold" || fail "AppIcon.png is not the mark"
# A person's open (not in the background) makes it a regular app with a tile.
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || fail "grant"
"$simmac" open "$bundle" || fail "open refused the app"
tile() { "$simmac" dock | sed -n '/^Dock:/,/^App switcher:/p' | grep -q ' com.zentrova.orvelline '; }
wait_for 240 tile || fail "the app has no Dock tile"
"$simmac" open "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility" >/dev/null ||
  fail "System Settings did not open"
settings() { "$simmac" windows | awk '$2 == "layer" && $3 == 0 && /Privacy & Security: Accessibility/ { print $1; exit }'; }
listed() { [ -n "$(settings)" ]; }
wait_for 60 listed || fail "no privacy pane"

# The Dock: n tiles of 44 points 6 apart on a shelf centred in its band,
# 8 points in and 4 down.
tiles=$("$simmac" dock | sed -n '/^Dock:/,/^App switcher:/p' | sed '1d;$d')
n=$(printf '%s\n' "$tiles" | grep -c .)
i=$(printf '%s\n' "$tiles" | grep -n ' com.zentrova.orvelline ' | cut -d: -f1)
# A window's frame, "x y w h", from its line in `simmac windows`.
frame() { sed -n 's/.*(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/p' | head -n 1; }
set -- $("$simmac" windows | awk '$2 == "layer" && $6 == "Dock"' | frame)
[ $# = 4 ] || fail "no Dock window"
bx=$1 by=$2 bw=$3
x=$(awk -v bx="$bx" -v bw="$bw" -v n="$n" -v i="$i" 'BEGIN { w = n * 44 + (n - 1) * 6 + 16; printf "%.1f", bx + bw / 2 - w / 2 + 8 + (i - 1) * 50 }')
y=$(awk -v by="$by" 'BEGIN { printf "%.1f", by + 4 }')
shot=$("$simmac" screenshot --rect "$x" "$y" 44 44 --folder "$HOME/shots" --no-helper) || fail "no Dock picture"
holds "$shot" "$dark" "$gold" || fail "the Dock tile at $x $y is not the app's icon"

# The row: its icon 32 points in from System Settings' window, level with its switch.
id=$(settings)
sy=$("$simmac" controls "$id" | awk '$1 == "switch" && $2 == "\"Orvelline\"" { gsub(/[(),]/, " ", $0); print $(NF); exit }')
[ -n "$sy" ] || fail "no Orvelline row in the list: $("$simmac" controls "$id")"
set -- $("$simmac" windows | awk -v id="$id" '$1 == id' | frame)
sx=$1
shot=$("$simmac" screenshot --rect "$(awk -v x="$sx" 'BEGIN { print x + 32 }')" "$(awk -v y="$sy" 'BEGIN { print y - 12 }')" 24 24 \
  --folder "$HOME/shots" --no-helper) || fail "no row picture"
holds "$shot" "$dark" "$gold" || fail "the privacy row's icon is not the app's icon"
echo PASS
