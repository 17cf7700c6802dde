#!/bin/sh
# simmac_macos27.sh SIMMAC: the macOS 27 preset starts the menu-bar agent;
# the screen lock, display sleep, a person's key press, scripted agent
# outcomes and the user-notification answers can all be set by hand.
set -u
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/lib.sh"

"$simmac" preset macos27 || fail "preset"
"$simmac" apps | grep -q "com.apple.MenuBarAgent" || fail "no agent on 27"
"$simmac" show | grep -q "overflow button at x 852" || fail "the crowded left side does not overflow"
"$simmac" knob agentOutcomes "refused for a test,never,success:0.5" || fail "agent outcomes"
"$simmac" knobs | grep -q '"refused for a test"' || fail "the outcomes were not kept"
"$simmac" agent restart || fail "agent restart"

"$simmac" screen lock || fail "lock"
"$simmac" knobs | grep -q '"screenLocked": true' || fail "not locked"
"$simmac" screen unlock || fail "unlock"
"$simmac" display sleep || fail "display sleep"
"$simmac" displays | grep -q "displays asleep" || fail "not asleep"
"$simmac" display wake || fail "display wake"
"$simmac" displays | grep -q "displays asleep" && fail "still asleep"

"$simmac" key 0 || fail "key"
newest_key_press "$simmac" || fail "the key press is not the newest key-down"

"$simmac" notices answer denied || fail "notices answer"
"$simmac" notices add-error none || fail "notices add-error"
"$simmac" notices answer sometimes 2>/dev/null && fail "a bad answer was accepted"
[ -z "$("$simmac" notices)" ] || fail "notices listed on a fresh Mac"
"$simmac" os 26.1 || fail "os"
"$simmac" apps | grep -q "com.apple.MenuBarAgent" && fail "the agent runs on 26"
echo PASS
