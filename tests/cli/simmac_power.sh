#!/bin/sh
# simmac_power.sh SIMMAC EXE: a person's charger, the estimate, the registry
# entry and Low Power Mode as simmac sets and prints them, and the battery
# self test still passing on what they leave behind; refusals change nothing.
set -u
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -q -- "$2" || fail "expected \"$2\" in: $1"; }

out=$("$simmac" power) || fail "power exited $?"
has "$out" "InternalBattery   76/100 Battery Power"
has "$out" "time remaining estimate: 15120 s"
has "$out" "CycleCount = number(123)"
has "$out" "Low Power Mode: off"

"$simmac" power battery 40 charging || fail "battery refused"
out=$("$simmac" power)
has "$out" "providing: AC Power"
has "$out" "40/100 AC Power      charging"
has "$out" "time remaining estimate: -2 s"
has "$out" '"Watts": number(96)'

"$simmac" power battery 40 draining && "$simmac" power estimate estimating || fail "estimate refused"
has "$("$simmac" power)" "time remaining estimate: -1 s"
"$simmac" power registry set ChargerData '{"NotChargingReason": 16777216}' || fail "registry set refused"
"$simmac" power registry remove CycleCount || fail "registry remove refused"
out=$("$simmac" power)
has "$out" 'ChargerData = {"NotChargingReason": number(16777216)}'
printf '%s\n' "$out" | grep -q "^  CycleCount =" && fail "a removed key is still listed"
"$simmac" power registry notdict && has "$("$simmac" power)" "AppleSmartBattery: not a dictionary"
"$simmac" power registry fails && has "$("$simmac" power)" "AppleSmartBattery: the copy fails"
"$simmac" power lowpower on && has "$("$simmac" power)" "Low Power Mode: on"

before=$("$simmac" power)
for bad in "battery 101 full" "battery 40 sideways" "estimate soon" "registry set Voltage {" "lowpower maybe"; do
  # shellcheck disable=SC2086
  "$simmac" power $bad >/dev/null 2>&1 && fail "power $bad was accepted"
done
[ "$("$simmac" power)" = "$before" ] || fail "a refused command changed the state"
"$simmac" power registry reset || fail "reset refused"
has "$("$simmac" power)" "CycleCount = number(123)"

"$exe" --battery-selftest >/dev/null || fail "the battery self test failed on a scripted Mac"

# Power assertions by process, as the drain command names them.
"$simmac" power assert 4242 /usr/bin/caffeinate PreventUserIdleDisplaySleep "caffeinate command-line tool" || fail "assert refused"
"$simmac" power assert 77 /usr/sbin/powerd PreventUserIdleDisplaySleep com.apple.powermanagement.delayDisplayOff || fail "assert refused"
"$simmac" power assert 532 /usr/sbin/coreaudiod PreventUserIdleSystemSleep \
  com.apple.audio.BuiltInMicrophoneDevice.context.preventuseridlesleep \
  --on-behalf-of 300 /Applications/Recorder.app/Contents/MacOS/Recorder --age 10800 || fail "assert refused"
has "$("$simmac" power assertions)" "on behalf of 300 /Applications/Recorder.app/Contents/MacOS/Recorder"
out=$("$exe" --drain-now) || fail "--drain-now exited $?"
has "$out" "screen held on by: caffeinate"
has "$out" "microphone: Recorder, 3h"
"$simmac" power assertions unreadable && has "$("$exe" --drain-now)" "screen held on by: nothing"
"$simmac" power assert 0 /x T N >/dev/null 2>&1 && fail "pid 0 was accepted"
"$simmac" power assertions clear && has "$("$simmac" power assertions)" "no assertions"

# The lid: held by the system's preferences (as pmset says) and a companion rule.
"$simmac" power clamshell held on && "$simmac" power clamshell mode timed floor 20 || fail "clamshell refused"
out=$("$exe" --clamshell-selftest) || fail "the clamshell self test failed while held: $out"
has "$out" "the sentence carries the dial"
"$simmac" power clamshell held off && "$simmac" power clamshell mode none || fail "clamshell refused"
has "$("$exe" --clamshell-selftest)" "an unheld Mac shows no marker"
"$simmac" power clamshell mode "two words" >/dev/null 2>&1 && fail "a mode with a space was accepted"

# USB devices: listed one per line, a name attached twice listed twice, one
# of a pair removed; removing one not attached is refused.
[ -z "$("$simmac" usb)" ] || fail "the simulated laptop starts with USB devices"
"$simmac" usb add "Wireles Mic Tx" && "$simmac" usb add Magic Keyboard && "$simmac" usb add "Wireles Mic Tx" || fail "usb add refused"
[ "$("$simmac" usb)" = "$(printf 'Wireles Mic Tx\nMagic Keyboard\nWireles Mic Tx')" ] || fail "usb lists: $("$simmac" usb)"
"$simmac" usb remove "Wireles Mic Tx" || fail "usb remove refused"
[ "$("$simmac" usb)" = "$(printf 'Magic Keyboard\nWireles Mic Tx')" ] || fail "one of the pair stays: $("$simmac" usb)"
"$simmac" usb remove "DJI Mic 3 RX" >/dev/null 2>&1 && fail "removing a device not attached was accepted"
"$simmac" usb none && [ -z "$("$simmac" usb)" ] || fail "usb none left devices"
echo PASS
