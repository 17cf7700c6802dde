#!/bin/bash
# live_state_untouched.sh SIMMAC EXE RUN...: the self tests (each RUN a flag
# and its arguments, split on blanks, from HOME) run on scratch
# stores: the app's own seats and settings (a stored metrics design and a
# stored battery design among them), the person's global item spacing, the
# whole preferences folder and the app's whole support folder (absent stays
# absent) read the same after each run, byte for byte.
simmac=$1; exe=$2; shift 2
"$simmac" show >/dev/null || exit 1
prefs="$HOME/Library/Preferences"
host=$(ls "$prefs/ByHost" | sed -n 's/^com\.apple\.controlcenter\.\(.*\)\.plist$/\1/p' | head -n 1)
[ -n "$host" ] || { echo "FAIL: no current-host preferences to learn the host from"; exit 1; }
plist() { # file key value key value ...
  f=$1; shift
  { echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<plist version="1.0"><dict>'
    while [ $# -gt 0 ]; do echo "<key>$1</key><$3>$2</$3>"; shift 3; done
    echo '</dict></plist>'; } > "$f"
}
own="$prefs/com.zentrova.orvelline.plist"
global="$prefs/ByHost/.GlobalPreferences.$host.plist"
plist "$own" "NSStatusItem Preferred Position orvelline.hide.separator2" 15000 real \
  "NSStatusItem Preferred Position orvelline.logo" 700 real batteryLayout column string \
  metricsDesign "<string>disk</string><string>cpu</string>" array \
  batteryComposition "eyJwZXJTdGF0ZSI6ZmFsc2UsInN0YXRlcyI6WyJkcmFpbmluZyIsWyJsYWJlbCIsInBlcmNlbnQiXV19" data
plist "$global" NSStatusItemSpacing 10 integer NSStatusItemSelectionPadding 5 integer
kept="$HOME/state-before"; mkdir -p "$kept"
cp "$own" "$kept/own.plist"; cp "$global" "$kept/global.plist"
support="$HOME/Library/Application Support/Orvelline"
# Every entry of a folder with its kind, mode and, for a file, its bytes' digest.
folder_state() {
  [ -e "$1" ] || { echo absent; return; }
  (cd "$1" && find . -printf '%y %m %p\n' | sort && find . -type f -print0 | sort -z | xargs -0r sha256sum)
}
# unchanged WHAT DIR BEFORE: fails, naming the flag, when DIR reads otherwise.
unchanged() {
  local after; after=$(folder_state "$2")
  [ "$after" = "$3" ] && return
  echo "FAIL: $flag changed the $1:"
  diff <(echo "$3") <(echo "$after")
  exit 1
}
support_before=$(folder_state "$support")
prefs_before=$(folder_state "$prefs")
cd "$HOME" || exit 1
# Checked after each run, so a change names the flag that made it.
for flag in "$@"; do
  flag=${flag//@HOME@/$HOME} # a flag that takes only an absolute folder
  # shellcheck disable=SC2086
  "$exe" $flag >/dev/null 2>&1 || { echo "FAIL: $flag failed"; "$exe" $flag | grep FAIL; exit 1; }
  cmp -s "$own" "$kept/own.plist" || { echo "FAIL: $flag changed the app's own seats"; exit 1; }
  cmp -s "$global" "$kept/global.plist" || { echo "FAIL: $flag changed the global spacing"; exit 1; }
  unchanged "support folder" "$support" "$support_before"
  unchanged "preferences folder" "$prefs" "$prefs_before"
done
echo PASS
