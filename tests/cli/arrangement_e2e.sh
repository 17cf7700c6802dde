#!/bin/bash
# arrangement_e2e.sh SIMMAC EXE: the arrangement commands on the simulated
# Mac, and the running app's launch stage and keeper.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
support="$HOME/Library/Application Support/Orvelline"
"$simmac" show >/dev/null || exit 1

# The child read by name: private domains are never asked.
[ "$("$exe" --positions-by-name com.apple.AddressBook com.apple.controlcenter | grep -c "	")" -ge 3 ] ||
  fail "read by name"
"$exe" --positions-by-name com.apple.controlcenter | grep -qx "com.apple.controlcenter	WiFi	140.0" ||
  fail "the wire line of Wi-Fi"

# Nothing saved yet for this setup, said as such.
out=$("$exe" --arrangement-restore) && fail "a restore with nothing saved succeeded"
[ "$out" = "Nothing saved for this display setup yet." ] || fail "a restore with nothing saved said: $out"

# The notched default bar: everything fits.
"$exe" --arrangement-status | tail -1 | grep -qx "bar fit: everything the plan keeps is on screen" ||
  fail "status on the default bar"
"$exe" --arrangement-save | grep -q "^Saved .* positions across .* apps: saved from the command line.$" ||
  fail "save"

# Control Center's item moved by a person comes back through its restart.
out=$("$simmac" move com.apple.controlcenter WiFi 1100 2>&1) || fail "simmac move of Wi-Fi: $out"
"$exe" --arrangement-restore --now | grep -q "The clock, battery and Wi-Fi are back in place now." || fail "restore"
wifi_back() { "$simmac" show | grep -E "Control Center +WiFi +140 " >/dev/null; }
wait_for 60 wifi_back || fail "Wi-Fi not back at its saved seat"

# The running app: a curtain left open at quit comes up closed; the keeper
# learns a person's Command-drag.
prefs="$HOME/Library/Preferences/com.zentrova.orvelline.plist"
cat > "$prefs" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>hideCollapsed</key><false/>
<key>arrangementKeepEnabled</key><true/>
</dict></plist>
PLIST
"$exe" 2>"$HOME/app.err" &
pid=$!
trap 'end_process $pid "the app" KILL' EXIT
up() { [ -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" ] && sigterm_held $pid; }
wait_for 240 up || fail "the app never finished starting"
# The app's socket alone does not say its launch has logged the stage: wait
# for the line itself.
reclosed() { grep -q "Orvelline: launch found the second stage OPEN; closed it per the closed-at-launch default." "$HOME/app.err"; }
wait_for 120 reclosed || fail "no launch-stage line"
seat() { grep -ho "\"domain\":\"$1\",\"name\":\"Item-0\",\"value\":[0-9.e+-]*" "$support"/arrangement-*.json | head -1 | sed 's/.*"value"://'; }
# Seats are numbers: 930 and 930.0 are one seat.
same_number() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && b != "" && a + 0 == b + 0) }'; }
# The curtain closed at launch hides the other apps' items: open it, as a
# person would before dragging one.
"$exe" --remote expand >/dev/null || fail "expand"
dropbox_shown() { "$simmac" show | grep -Eq "on bar +Dropbox +Item-0 "; }
wait_for 60 dropbox_shown || fail "Dropbox never came on screen"
# The expanded bar holds still before a drag: a drop aimed while items still
# slide lands beside the neighbours the item had.
_last_layout=
WAIT_POLL=1 wait_for 120 bar_still "$simmac" || fail "the bar did not hold still after the expand"
read -r notch_min notch_max < <("$simmac" show | sed -n 's/.*notch dead zone x \([0-9.]*\) to \([0-9.]*\).*/\1 \2/p' | head -1)
[ -n "$notch_max" ] || fail "the laptop's bar shows no notch"
# The first of these a person can grab (the clock's width decides which ones
# sit under the notch) is Command-dragged to the other side of the notch: a
# drop onto a wide neighbour's near half would leave it where it sits.
# simmac move fails when the drop leaves the item between the neighbours it
# had (its seat unchanged): a drag that moved nothing teaches the keeper nothing.
moved=""; why=""
for pair in com.getdropbox.dropbox:Dropbox com.nordvpn.macos:NordVPN com.backblaze.bzbmenu:Backblaze com.zentrova.drovik:Drovik; do
  app=${pair%%:*}; name=${pair#*:}
  before=$(seat "$app")
  x=$("$simmac" show | awk -v n="$name" '$3 == "on" && $5 == n && $6 == "Item-0" { print $1; exit }')
  if [ -z "$x" ]; then why="$why; $app: not on the bar"; continue; fi
  to=$(awk -v x="$x" -v lo="$notch_min" -v hi="$notch_max" 'BEGIN { print (x >= hi) ? lo - 40 : hi + 40 }')
  if out=$("$simmac" move "$app" Item-0 "$to" 2>&1); then moved=$app; break; fi
  why="$why; $app: $out"
done
[ -n "$moved" ] || fail "simmac move of every candidate$why"
live=$(printf '%s\n' "$out" | sed -n 's/.*, seat //p')
! same_number "$live" "$before" || fail "the drag of $moved left its seat at $before"
learned() { same_number "$(seat "$moved")" "$live"; }
wait_for 120 learned || fail "the keeper did not learn the drag of $moved ($before -> $live; saved $(seat "$moved"))"
end_process $pid "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app did not end cleanly"
trap - EXIT
grep -q '"layout.stage_reclosed"' "$support/usage-stats.json" || fail "the re-close was not counted"

# A crowded bar: the plan's kept apps pushed off are named.
"$simmac" preset crowded >/dev/null || fail "preset"
printf '%s' '{"show":["com.example.crowd11","com.example.crowd12"],"hide":[],"alwaysHide":[],"source":"test","importedAt":""}' \
  > "$support/icon-plan.json"
"$exe" --arrangement-status | tail -1 | grep -q "^bar fit: Your menu bar is too full for this screen. 2 icons you asked to keep (Crowd 11, Crowd 12)" ||
  fail "status on a crowded bar"

# No screen to read: the setup is unreadable, not an id.
"$simmac" preset headless >/dev/null || fail "preset headless"
"$exe" --arrangement-status | grep -qx "display configuration: UNREADABLE" || fail "status with no screen"
echo PASS
