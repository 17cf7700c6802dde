#!/bin/sh
# simmac_tool.sh SIMMAC: the tool on a fresh simulated Mac draws the default
# bar, refuses a relative path, and survives a damaged state file.
set -u
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }

out=$("$simmac" render "$TMPDIR/bar.png") || fail "render exited $?: $out"
[ -s "$TMPDIR/bar.png" ] || fail "no picture written"
magic=$(head -c 8 "$TMPDIR/bar.png" | od -An -tx1 | tr -d ' \n')
[ "$magic" = "89504e470d0a1a0a" ] || fail "not a PNG: $magic"

if "$simmac" render bar.png 2>/dev/null; then fail "a relative path was accepted"; fi
[ -e bar.png ] && fail "a relative path was written"

printf '{ "displays": [ { "frame": "wide" } ] }' > "$ORV_SIMMAC/windowserver.json"
err=$("$simmac" show 2>&1 >/dev/null) || fail "show failed on a damaged file"
printf '%s\n' "$err" | grep -q "windowserver.json" || fail "the error does not name the file: $err"
ls "$ORV_SIMMAC"/windowserver.json.damaged-* >/dev/null 2>&1 || fail "the damaged file was not kept"
"$simmac" show | grep -q "Dropbox" || fail "the defaults were not used"

"$simmac" knob layoutLag soon 2>/dev/null && fail "a bad knob value was accepted"
# Zelbrow sits far left on the default bar, where the front app's menus take
# its room: the drag below needs it drawn.
"$simmac" knob menusTakeRoom off >/dev/null || fail "the menus' room was not set off"
"$simmac" move com.zentrova.zelbrow Item-0 1000 >/dev/null || fail "move failed"
"$simmac" show | grep -q "Zelbrow .* 1070 " || fail "the drop did not store seat 1070"
# A drop between the neighbours it already has moves nothing, and says so.
x=$("$simmac" show | awk '/ Zelbrow +Item-0 / { print $1 + $2 / 2 }')
if out=$("$simmac" move com.zentrova.zelbrow Item-0 "$x" 2>&1); then fail "a drop where it sits passed as a move: $out"; fi
printf '%s\n' "$out" | grep -q "was dropped where it already sits, so its seat stays 1070" || fail "the refusal said: $out"
# The clock is pinned: the refusal says so, not that a seat stayed.
if out=$("$simmac" move com.apple.controlcenter Clock 1000 2>&1); then fail "a pinned clock moved: $out"; fi
[ "$out" = "simmac: Clock of com.apple.controlcenter is pinned by macOS and does not move" ] ||
  fail "the pinned refusal said: $out"
echo PASS
