#!/bin/bash
# live_state_untouched.sh SIMMAC EXE RUN...: the self tests (each RUN a flag
# and its arguments, split on blanks, from HOME) run on scratch
# stores: the app's own seats and settings (a stored metrics design and a
# stored battery design among them), the person's global item spacing and
# the app's whole support folder (absent stays absent) read the same
# afterwards, byte for byte.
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
cp "$own" "$own.before"; cp "$global" "$global.before"
support="$HOME/Library/Application Support/Orvelline"
# Every entry of the folder with its kind, mode and, for a file, its bytes' digest.
support_state() {
  [ -e "$support" ] || { echo absent; return; }
  (cd "$support" && find . -printf '%y %m %p\n' | sort && find . -type f -print0 | sort -z | xargs -0r sha256sum)
}
support_before=$(support_state)
cd "$HOME" || exit 1
for flag in "$@"; do
  # shellcheck disable=SC2086
  "$exe" $flag >/dev/null 2>&1 || { echo "FAIL: $flag failed"; "$exe" $flag | grep FAIL; exit 1; }
done
cmp -s "$own" "$own.before" || { echo "FAIL: the app's own seats changed"; exit 1; }
cmp -s "$global" "$global.before" || { echo "FAIL: the global spacing changed"; exit 1; }
support_after=$(support_state)
[ "$support_after" = "$support_before" ] || {
  echo "FAIL: the support folder changed:"
  diff <(echo "$support_before") <(echo "$support_after")
  exit 1
}
echo PASS
