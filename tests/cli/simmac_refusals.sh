#!/bin/bash
# simmac_refusals.sh SIMMAC: values the state file's reader would refuse,
# and text that is not UTF-8, are refused at the command with a sentence
# (never an abort); the next command finds the simulated Mac as it was. In a
# refused $ORV_SIMMAC nothing is written and changes exit non-zero.
set -u
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }
refused() { # refused <what> <command...>: exit 1 with a sentence on stderr
    local what=$1; shift
    err=$("$simmac" "$@" 2>&1 >/dev/null); code=$?
    [ "$code" = 1 ] || fail "$what ended $code: $err"
    [ -n "$err" ] || fail "$what said nothing"
}

"$simmac" show >/dev/null || fail "show"
refused "a frame narrower than the notch" display frame 1 0 0 150 900
refused "an absurd length" add com.getdropbox.dropbox --autosave Huge --length 1e308
refused "a title that is not UTF-8" add com.getdropbox.dropbox --autosave T --title $'caf\xe9'
refused "a knob value that is not UTF-8" knob agentOutcomes $'\xff\xfe'
# Places, sizes and versions no Mac has are refused before anything changes.
refused "an absurd display size" display frame 1 0 0 1e308 1e308
refused "an absurd display origin" display frame 1 1e300 0 1512 982
refused "an absurd move" move com.apple.Spotlight Item-0 1e308
refused "an absurd drag" drag 1e308 1 -1e308 2
refused "an absurd scroll" scroll 0 1e300
refused "a version no macOS has" os 999..9.0
refused "a version with no digits" os 27.x
out=$("$simmac" show 2>&1) || fail "show after the refusals"
ls "$ORV_SIMMAC"/windowserver.json.damaged-* >/dev/null 2>&1 && fail "the simulated Mac was moved aside: $out"
printf '%s\n' "$out" | grep -q "Huge" && fail "the refused item was added"
"$simmac" displays | grep -q "e+30" && fail "an absurd frame was kept: $("$simmac" displays)"

# A refused folder: a link to a private folder of ours.
real="$TMPDIR/real-simmac"; mkdir -m 700 "$real"
ln -s "$real" "$TMPDIR/linked-simmac"
export ORV_SIMMAC="$TMPDIR/linked-simmac"
refused "a knob in a refused folder" knob agentRunning off
refused "an OS version in a refused folder" os 27.0
refused "a scripted answer in a refused folder" notices answer denied
"$simmac" notices >/dev/null 2>&1
[ -z "$(ls -A "$real")" ] || fail "the refused folder was written: $(ls -A "$real")"
echo PASS
