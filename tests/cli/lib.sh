# Shared by the command-line checks: waits for a state, never for a time.
# Sourced: . "$(dirname "$0")/lib.sh"

# wait_for SECONDS CMD...: runs CMD until it succeeds; returns 1 when SECONDS
# of wall time passed first. The limit only ends a run that would never get
# there, so it is generous (a loaded machine under the sanitizers is slow).
# Polls every WAIT_POLL seconds when set; otherwise first after 0.1 s, each
# pause half as long again, up to 1 s: a check may start a process, which
# costs CPU, and a long wait (the app's own timers run in real time) would
# otherwise start hundreds.
wait_for() {
  # Local, so a wait inside a checked command keeps the outer one's deadline.
  local _limit _end _pause
  _limit=$1; shift
  _end=$(( $(date +%s) + _limit ))
  _pause=${WAIT_POLL:-0.1}
  until "$@"; do
    [ "$(date +%s)" -lt "$_end" ] || return 1
    sleep "$_pause"
    [ -n "${WAIT_POLL:-}" ] || _pause=$(awk -v p="$_pause" 'BEGIN { p *= 1.5; print (p > 1 ? 1 : p) }')
  done
}

# sigterm_held PID: the process blocks or catches SIGTERM (bit 14 of the hex
# SigBlk and SigCgt masks in /proc/PID/status).
sigterm_held() {
  for _mask in $(sed -n 's/^Sig\(Blk\|Cgt\):[[:space:]]*//p' "/proc/$1/status" 2>/dev/null); do
    [ $(( 0x$_mask & 0x4000 )) -ne 0 ] && return 0
  done
  return 1
}

# newest_key_press SIMMAC: in `simmac idle`, the last key-down (type 10) is
# newer than every other event type's and is the newest input. The simulated
# Mac boots an hour before its first use, so the orders are read with a
# minute of margin, however slowly the commands ran.
newest_key_press() {
  "$1" idle | awk '
    /^any input:/ { any = $3 }
    /^type / { t = $2; sub(":", "", t); v[t] = $3 }
    END {
      if (!(10 in v) || any == "") exit 1
      for (t in v) if (t != 10 && v[t] + 0 < v[10] + 60) exit 1
      exit !(any + 0 < v[10] + 60 && v[10] + 0 < any + 60)
    }'
}

# own_item_run SIMMAC EXE AUTOSAVE: starts the app in the background (ended
# when the script exits) and defines, for its own item AUTOSAVE: fail MSG
# (prints the bar and the app's log, exit 1), title (the item's label),
# on_bar and off_bar; press (a click on the item; fails when simmac finds
# nothing a person could click), panel (the app's dropdown window line, if
# one is open), panel_open, panel_closed and click_open (a press unless the
# dropdown is open, then whether it opened).
own_item_run() {
  _simmac=$1 _item=$3
  "$2" >>"$TMPDIR/app.log" 2>&1 & app=$!
  _launched=$(date +%s)
  trap 'end_check_app || exit 1' EXIT
  fail() { echo "FAIL: $1"; "$_simmac" show; cat "$TMPDIR/app.log"; exit 1; }
  # The item's label as shown, without the tooltip `simmac show` prints after it.
  title() { "$_simmac" show | grep " $_item " | sed -e "s/.* $_item *[0-9]* *//" -e 's/  tooltip ".*//'; }
  on_bar() { "$_simmac" show | grep -q " $_item "; }
  off_bar() { ! on_bar; }
  press() { "$_simmac" click-item com.zentrova.orvelline "$_item" >/dev/null; }
  panel() { "$_simmac" windows | awk '$2 == "layer" && $3 == 101 && $6 == "Orvelline"'; }
  panel_open() { panel | grep -q .; }
  panel_closed() { ! panel_open; }
  # A person clicks again when the first click met the item while it was made
  # anew, but not while a dropdown that is slow to come is still on its way.
  click_open() { panel_open || { press && wait_for 10 panel_open; }; }
}

# launch_settled (after own_item_run): waits until 35 s after the launch, and
# then for the post-boot layout pass (45 s into the app's own run, later on a
# loaded machine) to have had its say. The launch's own steps (placement
# checks at 10 and 25 s, the spacing rung at 20 s, that pass's rebuild) may
# make the own items anew, which closes an open dropdown and loses a click
# met meanwhile: a press meeting them would open what the next press should
# close. A pass put off for a minute (the Mac in use) is waited for too.
launch_settled() {
  _settled=$((_launched + 35 - $(date +%s)))
  [ "$_settled" -le 0 ] || sleep "$_settled"
  _events="$HOME/Library/Application Support/Orvelline/events.log"
  _pass_said() {
    _last=$(grep -E '  layout\.(postBoot|restore)  ' "$_events" 2>/dev/null | tail -n 1)
    [ -n "$_last" ] && ! printf '%s' "$_last" | grep -qE 'layout\.postBoot  (armed|waiting)|retrying in|re-checking every'
  }
  wait_for 240 _pass_said || true
}

# opens_and_closes (after own_item_run): a press opens the item's dropdown
# and the next press closes it.
opens_and_closes() {
  launch_settled
  wait_for 60 click_open || fail "no dropdown opened"
  sleep 1 # a second press, not the second half of a double click
  # Given again only when it met the item while it was made anew (nothing clicked).
  wait_for 30 press || fail "the item could not be pressed again"
  wait_for 30 panel_closed || fail "the second press left the dropdown open"
}

# remote_expect CODE TEXT words... (with $exe and a fail function): one
# "--remote" run ends with CODE and prints TEXT; its answer stays in $out.
remote_expect() {
  _want=$1 _text=$2; shift 2
  out=$("$exe" --remote "$@" 2>/dev/null); _code=$?
  [ "$_code" = "$_want" ] || fail "--remote $* ended with $_code, wanted $_want: $out"
  printf '%s\n' "$out" | grep -qF -- "$_text" || fail "--remote $* printed: $out"
}

# wifi_item_alone SIMMAC: the Wi-Fi item on and alone among the own items
# (the others would crowd the fixture's bar and keep the app moving seats),
# with Location granted so it reads the network's name.
wifi_item_alone() {
  for _key in clockEnabled weatherEnabled batteryEnabled; do
    "$1" defaults write com.zentrova.orvelline $_key bool false || return 1
  done
  "$1" defaults write com.zentrova.orvelline wifiEnabled bool true && "$1" grant Location >/dev/null
}

# own_app_pid SIMMAC: the pid of the running app as `simmac apps` lists it
# (the front app's line has a "*" column before its bundle id).
own_app_pid() {
  "$1" apps | awk '{ for (i = 2; i <= NF; ++i) if ($i == "com.zentrova.orvelline") { print $1; exit } }'
}

# process_ended PID: PID is gone, or has ended and waits to be reaped.
process_ended() {
  [ ! -d "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# process_identity PID: the process's start (field 22 of /proc/PID/stat,
# clock ticks since boot) and its command line. The name in field 2 may hold
# spaces and parentheses, so the fields are counted after its last ")".
process_identity() {
  local _stat _line
  _stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  _line=$( { tr '\0' ' ' <"/proc/$1/cmdline"; } 2>/dev/null) || return 1
  set -- ${_stat##*)}
  [ $# -ge 20 ] || return 1
  printf '%s %s\n' "${20}" "$_line"
}

# remember_process PID: records PID's identity as it is now, once it runs
# what it was started for; a later signal goes to PID only while it matches.
_known_processes=
remember_process() {
  local _id
  _id=$(process_identity "$1") || return 1
  _known_processes="$_known_processes
$1 $_id"
}

# started_here PID: PID was started after this shell, from this check's
# simulated Mac (its environment names this check's ORV_SIMMAC, or HOME):
# one of the check's own processes that is not a child of the shell, such
# as the app `simmac open` started.
started_here() {
  local _mine _theirs _env
  [ -n "$1" ] && [ -r "/proc/$1/environ" ] || return 1
  _env="ORV_SIMMAC=${ORV_SIMMAC:-}"
  [ -n "${ORV_SIMMAC:-}" ] || _env="HOME=$HOME"
  tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qxF -- "$_env" || return 1
  _mine=$(process_identity $$) && _theirs=$(process_identity "$1") || return 1
  [ "${_theirs%% *}" -ge "${_mine%% *}" ]
}

# adopt_own_app PID: records PID when it was started here (the app that
# `simmac open` started), so later signals go to it only while it is that one.
adopt_own_app() {
  started_here "$1" && remember_process "$1"
}

# own_process PID: PID is a child of this shell not yet reaped (its pid can
# belong to no one else), or matches the identity recorded for it; without
# a record, it was started here.
own_process() {
  local _stat _want _now
  _stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  set -- "$1" ${_stat##*)}
  [ "$3" = "$$" ] && return 0
  if ! _want=$(printf '%s\n' "$_known_processes" | awk -v p="$1" '$1 == p { sub(/^[^ ]* /, ""); id = $0 } END { if (id == "") exit 1; print id }'); then
    started_here "$1"
    return
  fi
  _now=$(process_identity "$1") || return 1
  [ "$_now" = "$_want" ]
}

# signal_process PID SIGNAL: sends SIGNAL only to a process of this check's
# own (own_process); fails, sending nothing, for any other.
signal_process() {
  own_process "$1" && kill -"$2" "$1" 2>/dev/null
}

# end_process PID [WHAT] [SIGNAL]: every end of an app in these checks goes
# here. Sends SIGNAL (TERM unless given) and waits until PID has ended; one
# still there a minute later (a hang at exit) is killed and the call fails
# with a line naming it, so a hang fails here and not at ctest's timeout.
# Signals go only to this check's own process (own_process): a pid that
# ended and now belongs to another process counts as ended and is left be.
# A child of this shell is reaped; its exit status is left in $ended_status.
end_process() {
  _pid=$1 _what=${2:-process} _sig=${3:-TERM}
  ended_status=
  [ -n "$_pid" ] || return 0
  _cmd=$( { tr '\0' ' ' <"/proc/$_pid/cmdline"; } 2>/dev/null)
  _gone() { process_ended "$_pid" || ! own_process "$_pid"; }
  _gone || signal_process "$_pid" "$_sig"
  if wait_for 60 _gone; then
    wait "$_pid" 2>/dev/null; ended_status=$?
    return 0
  fi
  echo "FAIL: $_what (pid $_pid: $_cmd) had not ended a minute after SIG$_sig; killed" >&2
  signal_process "$_pid" KILL
  wait_for 60 _gone
  wait "$_pid" 2>/dev/null
  return 1
}

# end_check_app: ends the app own_item_run started and then a copy of it the
# window server lists under another pid: one the app relaunched in the
# background (its hang watch does, to recover) would outlive the check. Such
# a copy gets a signal only when it was started from this check's simulated
# Mac (own_process).
end_check_app() {
  end_process "$app" "the app" || return 1
  _again=$(own_app_pid "${_simmac:-$simmac}")
  [ -z "$_again" ] || [ "$_again" = "$app" ] || end_process "$_again" "the app's relaunched copy"
}

# end_own_app SIMMAC: ends the app `simmac open` started (its parent is not
# this shell), through end_process: a pid the window server still lists that
# is not this check's app gets no signal.
end_own_app() {
  end_process "$(own_app_pid "$1")" "the app"
}

# divider_fixture SIMMAC [noclock]: the divider checks' bar: the curtain open
# and left open (no logo collapse, no auto close, open at launch), battery and
# weather off (with "noclock" the clock too: its text widens as the hour
# turns, 9:59 to 10:00, and moves every item left of it), the divider and
# toggle seated where the bar holds them, and the front app's menus taking
# their room as on a Mac (set whatever the simulated Mac's default is).
divider_fixture() {
  _prefs="$HOME/Library/Preferences"
  mkdir -p "$_prefs" || return 1
  cat > "$_prefs/com.zentrova.orvelline.plist" <<PLIST || return 1
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>logoOwnsCollapse</key><false/>
<key>hideCollapsed</key><false/>
<key>launchStageClosed</key><false/>
<key>curtainAutoClose</key><false/>
<key>batteryEnabled</key><false/>
<key>weatherEnabled</key><false/>
<key>clockEnabled</key><$( [ "${2:-}" = noclock ] && echo false || echo true )/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>943</real>
<key>NSStatusItem Preferred Position orvelline.hide.toggle</key><real>915</real>
</dict></plist>
PLIST
  "$1" show >/dev/null || return 1
  "$1" knob menusTakeRoom on >/dev/null
}

# bar_still SIMMAC (polled a second apart: WAIT_POLL=1 wait_for ...): the
# app's logo, toggle and divider all on the bar, each where the last call
# read it. The launch makes its items one after another: a move or a reading
# taken before they hold still meets an item on its way elsewhere.
_last_layout=
bar_still() {
  local _now
  _now=$("$1" show | awk '
    { for (i = 4; i <= 6; ++i) if ($i ~ /^orvelline\./) at[$i] = $1 }
    END {
      if (!("orvelline.logo" in at && "orvelline.hide.toggle" in at)) exit 1
      print at["orvelline.hide.separator"], at["orvelline.logo"], at["orvelline.hide.toggle"]
    }') || { _last_layout=; return 1; }
  [ "$_now" = "$_last_layout" ] && return 0
  _last_layout=$_now
  return 1
}

# each_second SECONDS CMD...: runs CMD once a second (a reading, as a
# person watching the bar would take it) until SECONDS of wall time have
# passed since the call; returns 1 at CMD's first failure. The checks'
# watches read the bar this way; waiting for a state is wait_for's.
each_second() {
  local _until
  _until=$(( $(date +%s) + $1 )); shift
  while [ "$(date +%s)" -lt "$_until" ]; do
    "$@" || return 1
    sleep 1
  done
}

# projector_rule_fixture SIMMAC EXE: the rules checks' Mac: the curtain open
# at launch and not the logo's to close, the divider and toggle seated, the
# rule "Put the icons away whenever I'm sharing my screen" stored, and a
# projector extended right of the laptop.
projector_rule_fixture() {
  local _prefs="$HOME/Library/Preferences" _support="$HOME/Library/Application Support/Orvelline"
  mkdir -p "$_prefs" "$_support" || return 1
  cat > "$_prefs/com.zentrova.orvelline.plist" <<'PLIST' || return 1
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>logoOwnsCollapse</key><false/>
<key>hideCollapsed</key><false/>
<key>launchStageClosed</key><false/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>943</real>
<key>NSStatusItem Preferred Position orvelline.hide.toggle</key><real>915</real>
</dict></plist>
PLIST
  "$2" --parse-rule "Put the icons away whenever I'm sharing my screen" | sed 's/^/[/; s/$/]/' > "$_support/rules.json"
  grep -q '"presenting"' "$_support/rules.json" || { echo "FAIL: the rule did not parse"; return 1; }
  "$1" show >/dev/null || return 1
  cat > "$TMPDIR/projector.json" <<'JSON'
{"id": 2, "uuid": "5A1E2F3C-0000-4000-8000-00000000B0B2", "name": "Projector", "frame": [1512, 0, 1920, 1080], "scale": 1}
JSON
  "$1" display connect "$TMPDIR/projector.json" >/dev/null || { echo "FAIL: no second display"; return 1; }
}

# curtain: "open" while the divider is 8 wide, "closed" while it is wider
# (the scripts set $simmac).
curtain() { "$simmac" show | awk '$0 ~ / orvelline.hide.separator / { print ($2 == "8.0" ? "open" : "closed") }'; }

# The board: its window's line in `simmac windows`, opened from the logo's
# menu (a press met while the app made its items anew is given again).
board() { "$simmac" windows | awk '$3 == 0 && $6 == "Orvelline"' | head -n 1; }
has_board() { [ -n "$(board)" ]; }
no_board() { ! has_board; }
logo_menu() { "$simmac" menu | grep -q "Open the bar panel…"; }
open_board() {
  has_board && return 0
  # A menu still open from an earlier try is picked from, not clicked shut.
  if ! logo_menu; then
    "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
    wait_for 20 logo_menu || return 1
  fi
  "$simmac" menu pick "Open the bar panel…" >/dev/null || return 1
  wait_for 20 has_board
}

# keep_shown_on_board TEXT: on the open board, another app's tile whose
# name holds TEXT gets "Keep shown"; once its item is on screen, Escape
# closes the board. The tile's name as a screen reader reads it: the app's,
# then the label.
keep_shown_on_board() {
  _keep_text=$1
  _board_win() { board | awk '{print $1}'; }
  _tile_picked() { "$simmac" controls "$(_board_win)" | grep -q '"Keep shown"'; }
  _pick_tile() {
    _tile_picked && return 0
    local _name
    _name=$("$simmac" controls "$(_board_win)" |
      awk -v t="$_keep_text" '/^ *button *"/ { n = $0; sub(/^ *button *"/, "", n); sub(/".*/, "", n); if (index(n, t)) { print n; exit } }')
    [ -n "$_name" ] && "$simmac" press "$_name" --window "$(_board_win)" >/dev/null 2>&1
    _tile_picked
  }
  _kept() { "$simmac" show | awk -v t="$_keep_text" 'index($0, t) && $0 !~ /orvelline\./ { on = $1 > 0 } END { exit !on }'; }
  wait_for 60 _pick_tile || { "$simmac" controls "$(_board_win)"; fail "no Keep shown for the tile"; }
  "$simmac" press "Keep shown" --window "$(_board_win)" >/dev/null || fail "Keep shown could not be pressed"
  wait_for 60 _kept || fail "the other app's readout is not kept shown"
  "$simmac" key 53 >/dev/null || fail "Escape was refused"
  wait_for 30 no_board || fail "the board stayed open"
}

# one_digit_hour SIMMAC: the simulated Mac's zone set so that its clock
# reads three in the morning: the clock's text widens when its hour takes a
# second digit (9:59 to 10:00), which moves every item left of it, and a
# check of a crowded laptop bar keeps one hour's width for hours on end.
one_digit_hour() {
  local offset zone
  offset=$((3 - 10#$(date -u +%H)))
  [ "$offset" -ge -12 ] || offset=$((offset + 24))
  if [ "$offset" -eq 0 ]; then zone=Etc/UTC
  elif [ "$offset" -gt 0 ]; then zone="Etc/GMT-$offset"
  else zone="Etc/GMT+$((-offset))"; fi
  "$1" tz "$zone" >/dev/null
}
