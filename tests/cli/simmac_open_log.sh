#!/bin/sh
# simmac_open_log.sh SIMMAC: what an app started by `simmac open` prints, on
# its output and its error stream, lands in the simulated Mac's system log.
set -u
simmac=$1
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null; exit 1; }
log=$ORV_SIMMAC/log/system.log
bundle=$HOME/Applications/Echo.app
mkdir -p "$bundle/Contents/MacOS" || fail "no bundle folder"
cat >"$bundle/Contents/Info.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.echo</string>
<key>CFBundleName</key><string>Echo</string>
<key>CFBundleExecutable</key><string>Echo</string>
</dict></plist>
EOF
printf '#!/bin/sh\necho "echo: said on the output"\necho "echo: said on the error stream" >&2\n' \
  >"$bundle/Contents/MacOS/Echo"
chmod 755 "$bundle/Contents/MacOS/Echo"

"$simmac" open -g "$bundle" || fail "open refused the bundle"
has_line() { grep -qF -- "$1" "$log" 2>/dev/null; }
wait_for 60 has_line "echo: said on the output" || fail "the output is not in $log"
wait_for 60 has_line "echo: said on the error stream" || fail "the error stream is not in $log"
# A second open adds to the log; it does not start it anew.
"$simmac" open -g "$bundle" || fail "the second open was refused"
two() { [ "$(grep -cF "echo: said on the output" "$log")" -ge 2 ]; }
wait_for 60 two || fail "the second run's lines did not add to the log"
echo PASS
