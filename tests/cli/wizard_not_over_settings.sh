#!/bin/bash
# wizard_not_over_settings.sh SIMMAC EXE: on a fresh Mac (Accessibility and
# Screen Recording granted, Location never asked) the app opened as the
# system opens it brings no permission window over the Settings window a
# person opens from the logo menu and presses through: Settings is the
# app's only window once the launch look has decided. The permission window
# the person then opens from Settings ("Review…") comes forward drawn.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
# The fixture's bar has no room for the battery and the weather beside every item.
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" grant Accessibility com.zentrova.orvelline >/dev/null || exit 1
"$simmac" grant ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
own_pid() { own_app_pid "$simmac"; }
trap 'end_own_app "$simmac"' EXIT
fail() { echo "FAIL: $1"; "$simmac" windows | awk '$2 == "layer" && $3 != 25'; grep QVPermissionWizard "$log" 2>/dev/null | tail -20; exit 1; }
started() { app=$(own_pid); [ -n "$app" ]; }
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
own_windows() { "$simmac" windows | awk -v pid="$app" '$2 == "layer" && $3 == 0 && $4 == "pid" && $5 == pid'; }
window_id() { own_windows | grep "$1" | awk '{ print $1; exit }'; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
settings_open() { own_windows | grep -q 'Orvelline Settings'; }
decided() { grep -q 'QVPermissionWizard: wizard: not opened' "$log" 2>/dev/null; }
only_settings() { [ "$(own_windows | grep -c .)" = 1 ] && settings_open; }
wizard_in_front() { own_windows | head -n 1 | grep -q 'Orvelline Permissions'; }
# The colours inside a window's picture, under its title bar and inside its
# border (8-bit RGB or RGBA PNG, not interlaced; read with zlib alone),
# counted up to 64.
colours() {
  python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, w, h, kind = 8, b"", 0, 0, 6
while pos < len(data):
    n, tag = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if tag == b"IHDR":
        w, h, depth, kind = struct.unpack(">IIBB", body[:10])
    elif tag == b"IDAT":
        idat += body
    pos += 12 + n
bpp = 4 if kind == 6 else 3
raw, stride, prev, seen = zlib.decompress(idat), w * bpp, bytearray(w * bpp), set()
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        p = a + b - c
        pred = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)
        line[i] = (line[i] + (0, a, b, (a + b) // 2, pred)[f]) & 255
    prev = line
    if 80 <= y < h - 8:
        for x in range(8 * bpp, stride - 8 * bpp, bpp * 2):
            seen.add(bytes(line[x:x + 3]))
        if len(seen) >= 64:
            break
print(len(seen))
EOF
}
drawn() {
  id=$(window_id 'Orvelline Permissions'); [ -n "$id" ] || return 1
  shot=$("$simmac" screenshot --window "$id" --folder "$HOME/shots" --no-helper 2>/dev/null) || return 1
  n=$(colours "$shot") || return 1
  rm -f "$shot"
  [ "$n" -ge 32 ]
}

"$simmac" open "$bundle" || fail "open refused the app"
wait_for 240 started || fail "the app did not start"
wait_for 240 logo_on_bar || fail "the app did not come to the bar"
wait_for 60 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 60 settings_open || fail "no settings window opened"
wait_for 120 decided || fail "the launch look never decided to wait"
grep -Eq 'QVPermissionWizard: wizard: not opened over "Orvelline Settings": (screen,)?location optional and never held here' \
  "$log" || fail "the launch look waited for another reason"
only_settings || fail "another window of the app came with Settings: $(own_windows)"
for round in 1 2; do
  for row in General "Menu Bar Items" Arrangement Clock Rules Account; do
    "$simmac" press "$row" --role row >/dev/null || fail "no sidebar row $row"
    only_settings || fail "another window of the app came while pressing $row: $(own_windows)"
  done
done
grep -q 'QVPermissionWizard: wizard: presenting' "$log" && fail "the launch look presented the wizard"

# The person's own open brings the permission window forward, drawn.
"$simmac" press "General" --role row >/dev/null || fail "no General row"
"$simmac" press "Review…" >/dev/null || fail "no Review… button in General"
wait_for 60 wizard_in_front || fail "Review… brought no permission window forward"
wait_for 60 drawn || fail "the permission window is not drawn"
echo PASS
