#!/bin/sh
# startup_e2e.sh SIMMAC EXE: `orvelline --startup` from the build's bundle
# (refused, nothing asked) and from an installed copy in ~/Applications (on,
# off, a dead record read as dangling once the records are readable).
simmac=$1
exe=$2
fail() { echo "FAIL: $*"; exit 1; }
build=$(cd "$(dirname "$exe")/../.." && pwd -P)

out=$("$exe" --startup) || fail "status from the build copy exited $?: $out"
[ "$out" = "Open Orvelline at login: UNAVAILABLE. only the installed Orvelline asks macOS about its login item; this copy runs from $build
bundle: $build" ] || fail "status from the build copy: $out"
out=$("$exe" --startup on) || fail "on from the build copy exited $?"
echo "$out" | head -n 1 | grep -qxF "This copy is running from $build, so it asks macOS nothing about login items. Open the installed Orvelline and change it there." ||
  fail "on from the build copy: $out"
[ "$("$simmac" loginitems)" = "no login items" ] || fail "the build copy reached the service: $("$simmac" loginitems)"

mkdir -p "$HOME/Applications" && cp -a "$build" "$HOME/Applications/Orvelline.app" || fail "could not install the copy"
installed=$(cd "$HOME/Applications/Orvelline.app" && pwd -P)
app="$installed/Contents/MacOS/$(basename "$exe")"
out=$("$app" --startup on) || fail "on exited $?: $out"
[ "$out" = "Orvelline will open when you log in.
Open Orvelline at login: ON. Orvelline opens when you log in, so your menu bar is arranged before you reach the desktop
bundle: $installed" ] || fail "on: $out"
"$simmac" loginitems | grep -qxF "com.zentrova.orvelline  $installed  enabled" || fail "listing: $("$simmac" loginitems)"

# A dead build's record: invisible without Full Disk Access, dangling with it.
"$simmac" loginitems add com.zentrova.orvelline "$HOME/Developer/gone/Orvelline.app" >/dev/null || fail "add"
"$app" --startup | grep -q "^Open Orvelline at login: ON\." || fail "read the records without Full Disk Access"
"$simmac" grant FullDiskAccess com.zentrova.orvelline >/dev/null || fail "grant"
out=$("$app" --startup) && fail "dangling exited 0: $out"
echo "$out" | grep -qF "Open Orvelline at login: DANGLING. macOS is trying to launch $HOME/Developer/gone/Orvelline.app, which is not there any more." ||
  fail "dangling: $out"
echo "$out" | grep -qxF "dangling registration: $HOME/Developer/gone/Orvelline.app" || fail "dangling line: $out"
"$simmac" loginitems deny com.zentrova.orvelline && "$simmac" loginitems allow com.zentrova.orvelline || fail "switch"
"$app" --startup | grep -q "^Open Orvelline at login: ON\." || fail "off and on in System Settings did not drop the dead row"

out=$("$app" --startup off) || fail "off exited $?"
echo "$out" | head -n 2 | grep -qxF "Orvelline will no longer open at login." || fail "off: $out"
echo "$out" | grep -q "^Open Orvelline at login: OFF\." || fail "off state: $out"
echo "PASS"
