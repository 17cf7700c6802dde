#!/bin/bash
# device_overview_shot.sh SIMMAC EXE: --device-overview-shot writes the pane
# light and dark into the folder it is given (made private; a relative one
# under the working directory), a line that no text is cut and one "wrote"
# line per file; a viewer adds the hero's pill and a Mac without a primary
# network loses the network rows; into a folder that cannot be made it writes
# nothing and exits 1. Also the simulated Mac's host facts as simmac prints
# and changes them.
simmac=$1
exe=$2
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
height() { od -An -tu1 -j20 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

shot() { # folder-as-given folder-on-disk
  out=$("$exe" --device-overview-shot "$1") || fail "folder $1 exited $?: $out"
  want=$(printf 'PASS light: no value or hero text is cut\nwrote %s\nPASS dark: no value or hero text is cut\nwrote %s' \
    "$1/device-overview-light.png" "$1/device-overview-dark.png")
  [ "$out" = "$want" ] || fail "folder $1 printed: $out"
  for look in light dark; do is_png "$2/device-overview-$look.png" || fail "no $look picture in $2"; done
  [ "$(stat -c %a "$2")" = 700 ] || fail "the folder $2 the run made is not private"
}

shot "$HOME/a/b" "$HOME/a/b"
plain=$(height "$HOME/a/b/device-overview-light.png")
[ "$plain" = "$(height "$HOME/a/b/device-overview-dark.png")" ] || fail "light and dark differ in height"
cd "$HOME" || fail "no HOME"
shot rel "$HOME/rel"

"$simmac" ombrel viewers 1 || fail "the presence file was not written"
"$simmac" network route none || fail "the route was not removed"
shot "$HOME/live" "$HOME/live"
live=$(height "$HOME/live/device-overview-light.png")
# Twice the points: the pill adds 22 pt, the two network rows take 48.
[ "$live" = $((plain + 44 - 96)) ] || fail "with a viewer and no route the pane is $live px tall, not $plain + 44 - 96"

echo plain > "$HOME/file"
out=$("$exe" --device-overview-shot "$HOME/file/shots"); code=$?
[ "$code" = 1 ] || fail "an unmakeable folder exited $code"
printf '%s\n' "$out" | grep -q '^wrote ' && fail "an unmakeable folder printed: $out"

host=$("$simmac" host) || fail "no host facts"
printf '%s\n' "$host" | grep -q '^marketing name  "MacBook Pro (14-inch, M5 Max)\\0"$' || fail "no marketing name: $host"
printf '%s\n' "$host" | grep -q '^hw.perflevel1.physicalcpu  6$' || fail "no efficiency cores: $host"
"$simmac" host perflevels none && "$simmac" host marketing-name '\0 \0' || fail "a host fact was refused"
host=$("$simmac" host)
printf '%s\n' "$host" | grep -q '^hw.perflevel0.physicalcpu  (none)$' || fail "the performance levels stayed: $host"
printf '%s\n' "$host" | grep -q '^marketing name  "\\0 \\0\\0"$' || fail "the blank name was not kept: $host"
"$simmac" host marketing-name none && "$simmac" host | grep -q '^marketing name  (none)$' || fail "the name stayed"
"$simmac" host model 2>/dev/null; [ $? -eq 2 ] || fail "a model without a value was not a usage error"
echo PASS
