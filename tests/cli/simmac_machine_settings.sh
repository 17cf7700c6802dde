#!/bin/sh
# simmac_machine_settings.sh SIMMAC: the person's display settings, opening a
# System Settings pane and the opened-address log, a screen-sharing viewer as
# the netstat stand-in lists it, and a help that names each command.
set -u
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }

"$simmac" display increase-contrast on || fail "display increase-contrast on"
"$simmac" knobs | grep -q '"increaseContrast": true' || fail "contrast is not the machine's"
"$simmac" knob reduceMotion on || fail "knob reduceMotion on"
"$simmac" display reduce-motion off || fail "display reduce-motion off"
"$simmac" knobs | grep -q '"reduceMotion": false' || fail "motion did not follow the display flag"
"$simmac" display increase-contrast maybe >/dev/null 2>&1 && fail "a bad setting was accepted"

"$simmac" opened | grep -q "No address was opened yet" || fail "a fresh log is not empty"
out=$("$simmac" open "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility") ||
    fail "open exited $?: $out"
printf '%s\n' "$out" | grep -q 'System Settings shows "Privacy & Security: Accessibility"' || fail "open said: $out"
"$simmac" apps | grep -q '\* com.apple.systempreferences' || fail "System Settings is not in front"
"$simmac" windows | grep -q "System Settings .*Privacy & Security: Accessibility" || fail "no window shows the pane"
"$simmac" opened | grep -q " open x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility$" ||
    fail "the address is not in the log"

"$simmac" screenshare on || fail "screenshare on"
"$simmac" knobs | grep -q '"screenSharing": true' || fail "no viewer after screenshare on"
"$simmac" screenshare maybe >/dev/null 2>&1 && fail "a bad screenshare word was accepted"
"$simmac" screenshare off || fail "screenshare off"

help=$("$simmac" help)
for cmd in show render screen apps launch add remove move length click key click-item scroll preset display \
    notices latency knob os appearance agent grant tccutil controlcenter menu tap front power wifi model reset \
    logout open opened screenshare increase-contrast reduce-motion installed windows displays grants prompts \
    presses knobs idle relaunch hide show-item pointer drag mouse responsible prompt-rule revoke connect; do
    printf '%s\n' "$help" | grep -q -- "$cmd" || fail "help does not name $cmd"
done
echo PASS
