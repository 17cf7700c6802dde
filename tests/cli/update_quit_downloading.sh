#!/bin/sh
# update_quit_downloading.sh SIMMAC EXE: the installed copy finds a release
# and starts downloading it; the service holds the archive back (as a slow
# network would). Asked to quit meanwhile, the app ends at once: the transfer
# stops with it, no thread is left running (no "did not end" line), the
# process is gone well before the 10 s bound on the end would cut it off, and
# the download's work folder goes with it.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
build=$(dirname "$(dirname "$(dirname "$exe")")")
log=$TMPDIR/app.log
mkdir -p "$HOME/Applications" && cp -a "$build" "$HOME/Applications/Orvelline.app" || { echo "FAIL: no install"; exit 1; }
installed="$HOME/Applications/Orvelline.app"
fail() { echo "FAIL: $1"; tail -40 "$log"; ls "$TMPDIR"; exit 1; }
"$simmac" updates publish "$installed" --version 9.1 --build 910 >/dev/null || fail "the release could not be published"
"$simmac" updates delay 50 >/dev/null || fail "the service could not hold the archive"
"$installed/Contents/MacOS/orvelline" >>"$log" 2>&1 & app=$!
trap 'end_process "$app" "the app"' EXIT
downloading() { grep -qF '[QVUpdate] downloading v9.1' "$log" && ls -d "$TMPDIR"/QVUpdate-orvelline-9.1-910-* >/dev/null 2>&1; }
wait_for 240 downloading || fail "the app did not start downloading the release"
sigterm_held "$app" || fail "the app does not hold SIGTERM"
asked=$(date +%s)
signal_process "$app" TERM || fail "the app could not be asked to quit"
wait_for 60 process_ended "$app" || fail "the app did not end"
took=$(( $(date +%s) - asked ))
end_process "$app" "the app" || fail "the app could not be reaped"
app=
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
grep -q 'did not end' "$log" && fail "a thread outlived the end: $(grep 'did not end' "$log")"
[ "$took" -lt 9 ] || fail "the end took $took s: the held transfer kept it to the bound"
ls -d "$TMPDIR"/QVUpdate-orvelline-* >/dev/null 2>&1 && fail "the download's work folder stayed: $(ls "$TMPDIR")"
echo PASS
