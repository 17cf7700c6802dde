#!/bin/sh
# battery_live.sh SIMMAC EXE: the battery self test's live cross-checks on
# the simulated laptop, without a battery, and without any accessory; a live
# run remembers no accessory level in the person's settings.
set -u
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -qF -- "$2" || fail "expected \"$2\" in: $1"; }

"$simmac" show >/dev/null || fail "simmac show failed"
prefs="$HOME/Library/Preferences/com.zentrova.orvelline.plist"
mkdir -p "$(dirname "$prefs")"
cat > "$prefs" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>batteryLayout</key><string>column</string></dict></plist>
PLIST
before=$(cat "$prefs")
out=$("$exe" --battery-selftest --live) || fail "the live run exited $?: $(printf '%s\n' "$out" | grep FAIL)"
has "$out" "— live: reading the real battery and cross-checking against pmset and system_profiler"
has "$out" "     76%  ·  On battery  ·  123 cycles  ·  92% capacity"
has "$out" "PASS pmset agrees within 1 point (pmset 76%, ours 76%)"
has "$out" "PASS system_profiler agrees within 1 point (76%)"
has "$out" "PASS cycle count matches system_profiler (123)"
has "$out" "PASS maximum capacity matches system_profiler (92%)"
has "$out" "     Bluetooth: registry 2, power sources 1, system_profiler 4, merged 4"
has "$out" "       [MERGED]    Test User’s AirPods Pro 3   L 80%   R 90%   Case 75%"
has "$out" "PASS the merged read is never emptier than its best single source (4 >= max(2, 4))"
has "$out" "ALL CHECKS PASSED"
[ "$(cat "$prefs" 2>/dev/null)" = "$before" ] || fail "the live run changed the person's settings"
grep -q batteryLastDeviceLevels "$prefs" 2>/dev/null && fail "the live run remembered accessory levels"

"$simmac" power sources none || fail "sources none refused"
out=$("$exe" --battery-selftest --live)
[ $? -eq 1 ] || fail "a live run without a battery did not exit 1"
has "$out" "FAIL live: IOPowerSources reported no internal battery"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "1 CHECK(S) FAILED" ] || fail "no failure summary: $(printf '%s\n' "$out" | tail -n 2)"
printf '%s\n' "$out" | grep -q "probe guard" && fail "the probe guard ran after the missing battery"

"$simmac" power sources battery || fail "sources battery refused"
for name in "Test User’s AirPods Pro 3" "DJI Mic 3 TX-bbc205" "Magic Mouse" "Magic Keyboard" "Test User’s iPhone"; do
  "$simmac" bluetooth remove "$name" || fail "remove $name refused"
done
out=$("$exe" --battery-selftest --live) || fail "the live run without accessories exited $?"
has "$out" "     NOT VERIFIED: no Bluetooth accessory is connected, so the device path could not be"
has "$out" "     exercised. Connect AirPods (or any accessory with a battery) and re-run with --live."
has "$out" "     probe guard: 8 concurrent callers -> "
has "$out" "PASS single-flight holds under a concurrent burst ("
echo PASS
