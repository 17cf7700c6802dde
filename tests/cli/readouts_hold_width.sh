#!/bin/bash
# readouts_hold_width.sh SIMMAC EXE: on the desk with every own item on, five
# minutes of changing readings (the download and upload rates swinging from
# nothing to tens of megabytes a second, the processor and memory as the host
# runs) leave each own readout at one width, and so the divider where it was.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
# The curtain open and left open, so the divider's x follows every item right
# of it (closed, it is pushed past the bar's left end whatever they do).
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs" || exit 1
cat > "$prefs/com.zentrova.orvelline.plist" <<PLIST || exit 1
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>hideCollapsed</key><false/>
<key>launchStageClosed</key><false/>
<key>curtainAutoClose</key><false/>
</dict></plist>
PLIST
"$simmac" show >/dev/null || exit 1
for key in metricsEnabled bluetoothEnabled wifiEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool true || exit 1
done
"$simmac" preset desk >/dev/null || exit 1
# Ten in the morning here: the clock's hour keeps its two digits throughout.
offset=$((10 - 10#$(date -u +%H)))
[ "$offset" -ge -12 ] || offset=$((offset + 24))
if [ "$offset" -eq 0 ]; then zone=Etc/UTC
elif [ "$offset" -gt 0 ]; then zone="Etc/GMT-$offset"
else zone="Etc/GMT+$((-offset))"; fi
"$simmac" tz "$zone" >/dev/null || exit 1
own_item_run "$simmac" "$exe" orvelline.metrics
wait_for 240 on_bar || fail "no metrics item on the bar"
launch_settled
# Each readout shows its first reading (Bluetooth its devices, the weather
# its temperature, the metrics item the processor) and the bar holds still.
label_of() { "$simmac" show | grep " $1 " | head -n 1; }
first_readings() {
  label_of orvelline.bluetooth | grep -q 'Bluetooth: ' && label_of orvelline.weather | grep -q '°' &&
    label_of orvelline.metrics | grep -q ' C [0-9]*%' && label_of orvelline.battery | grep -q '[0-9]%'
}
wait_for 240 first_readings || fail "the readouts never all showed a first reading"
_last_layout=
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
divider_open() { "$simmac" show | grep ' orvelline.hide.separator ' | awk '{ exit !($2 == "8.0") }'; }
divider_open || fail "the curtain is not open"

# Each own readout's width, then the divider's x, on one line.
reading() {
  "$simmac" show | awk '
    {
      name = ""
      for (i = 4; i <= 7; ++i) if ($i ~ /^orvelline\./) { name = $i; break }
      if (name == "orvelline.hide.separator") divider = $1
      else if (name != "" && name != "orvelline.logo" && name != "orvelline.hide.toggle" && name !~ /separator/)
        line = line name "=" $2 " "
    }
    END { if (divider == "" || line == "") exit 1; print line "divider-x=" divider }'
}
first=$(reading) || fail "no readouts on the bar"
echo "$first" | grep -q "orvelline.metrics=" || fail "the metrics item is not among the readouts: $first"
rates=("0 0" "999 400" "85000 4000" "1200000 340000" "45000000 9900000" "5000 999000" "999999 12000000")
step=0
seen=
held() {
  local now
  # Every fifth second the network's rates change.
  if [ $((step % 5)) -eq 0 ]; then
    read -r down up <<<"${rates[$(( (step / 5) % ${#rates[@]} ))]}"
    "$simmac" network rate en0 "$down" "$up" >/dev/null || fail "the rate was refused"
  fi
  step=$((step + 1))
  seen=$(printf '%s\n%s' "$seen" "$(title)" | sort -u)
  now=$(reading) || fail "the readouts left the bar at second $step"
  [ "$now" = "$first" ] || fail "at second $step the bar read
  $now
after
  $first"
}
each_second 300 held
# The readings did change meanwhile.
[ "$(printf '%s\n' "$seen" | grep -c .)" -ge 5 ] || fail "the metrics item read only: $seen"
echo PASS
