#!/bin/sh
# simmac_wifi.sh SIMMAC: the simulated Mac's Wi-Fi client as simmac lists and
# changes it; refusals change nothing.
set -u
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -qF -- "$2" || fail "expected \"$2\" in: $1"; }

out=$("$simmac" wifi) || fail "wifi exited $?"
has "$out" 'en0 power on network "Test User’s  Home" (apps see it with the Location grant)'
has "$out" "signal -52 dBm, noise -94 dBm, rate 864 Mb/s, channel 5 GHz 149, 80 MHz, phy 6, security 4"
has "$out" 'known networks: "Test User’s  Home" (keeps a password) "Harbor Library"'
"$simmac" help 2>&1 | grep -qF "known add|remove <name>" || fail "help does not list the Wi-Fi readings"

"$simmac" wifi signal -71 && "$simmac" wifi noise -90 && "$simmac" wifi rate 54.5 && "$simmac" wifi phy 7 \
  && "$simmac" wifi channel 3 37 4 && "$simmac" wifi security unknown && "$simmac" wifi known add "Cafe Net" \
  && "$simmac" wifi known remove "Harbor Library" || fail "a change was refused"
out=$("$simmac" wifi)
has "$out" "signal -71 dBm, noise -90 dBm, rate 54.5 Mb/s, channel 6 GHz 37, 160 MHz, phy 7, security unknown"
has "$out" 'known networks: "Test User’s  Home" (keeps a password) "Cafe Net"'
"$simmac" wifi channel none && "$simmac" wifi security none || fail "none was refused"
has "$("$simmac" wifi)" "channel none, phy 7, security none"
"$simmac" wifi channel 1 6 && has "$("$simmac" wifi)" "channel 2.4 GHz 6, no width"

before=$("$simmac" wifi)
for bad in "signal 5" "signal loud" "noise -200" "rate -1" "rate nan" "phy 8" "channel 4 1" "channel 2 36 5" \
  "channel 2 0" "security 16" "security wpa" "known add" "known keep Home"; do
  # shellcheck disable=SC2086
  "$simmac" wifi $bad >/dev/null 2>&1 && fail "wifi $bad was accepted"
done
[ "$("$simmac" wifi)" = "$before" ] || fail "a refused command changed the state"

out=$("$simmac" wifi scans)
has "$out" "scans asked: 0; a scan takes 0 s"
has "$out" '"Test User’s  Home" -47 dBm, 2.4 GHz channel 6, secured, takes a password'
has "$out" '"Campus Secure" -80 dBm, 5 GHz channel 100, enterprise'
"$simmac" wifi scan add "Shop Wi-Fi" -60 2 --channel 44 --open && "$simmac" wifi scan add Hidden -70 0 --password pw \
  && "$simmac" wifi scan remove "Campus Secure" && "$simmac" wifi scan delay 2.5 && "$simmac" wifi scan fail on \
  || fail "a scan change was refused"
out=$("$simmac" wifi scans)
has "$out" "a scan takes 2.5 s and fails"
has "$out" '"Shop Wi-Fi" -60 dBm, 5 GHz channel 44, open'
has "$out" '"Hidden" -70 dBm, no channel, secured, takes a password'
printf '%s\n' "$out" | grep -qF "Campus Secure" && fail "a removed sighting is listed"
printf '%s\n' "$out" | grep -qF "pw" && fail "simmac wifi scans printed a password"
"$simmac" wifi scan remove Nobody >/dev/null 2>&1 && fail "removing an unknown sighting was accepted"
"$simmac" wifi scan add X 5 2 >/dev/null 2>&1 && fail "a positive signal was accepted"
"$simmac" wifi scan clear && [ "$("$simmac" wifi scans | wc -l)" -eq 1 ] || fail "scan clear left sightings"

out=$("$simmac" wifi hotspot)
has "$out" "Instant Hotspot: on, reports as a dictionary"
has "$out" 'phone-1 "Test User’s iPhone" battery 80% signal 3 network 5G, answers "Test User’s iPhone" after 2 s'
"$simmac" wifi hotspot phone p2 "Work Phone" --battery 30 --signal 1 --network LTE \
  && "$simmac" wifi hotspot answer p2 "Work Hotspot" hunter-22 --delay 1 --appears-after 3 \
  && "$simmac" wifi hotspot answer phone-1 nothing && "$simmac" wifi hotspot list && "$simmac" wifi hotspot silent \
  && "$simmac" wifi hotspot empty || fail "a hotspot change was refused"
out=$("$simmac" wifi hotspot)
has "$out" "Instant Hotspot: silent (answers no selector), reports as a list"
has "$out" 'p2 "Work Phone" battery 30% signal 1 network LTE, answers "Work Hotspot" after 1 s, seen 3 s later'
has "$out" 'phone-1 "Test User’s iPhone" battery 80% signal 3 network 5G, answers nothing'
printf '%s\n' "$out" | grep -qF "hunter" && fail "simmac wifi hotspot printed a password"
before=$("$simmac" wifi hotspot)
for bad in "phone p3 X --battery 101" "phone p3 X --signal 5" "phone remove nobody" "answer p2 N P --delay -1" \
  "answer p2 N P --later 1" "loud"; do
  # shellcheck disable=SC2086
  "$simmac" wifi hotspot $bad >/dev/null 2>&1 && fail "wifi hotspot $bad was accepted"
done
[ "$("$simmac" wifi hotspot)" = "$before" ] || fail "a refused hotspot command changed the state"
"$simmac" wifi hotspot phone remove p2 && "$simmac" wifi hotspot none || fail "hotspot remove or none was refused"
has "$("$simmac" wifi hotspot)" "Instant Hotspot: none (the class is missing)"

# Associations, power and the system join tool as scripted.
"$simmac" wifi join "Shop Wi-Fi" 2 -3931 --delay 4 && "$simmac" wifi join "-Dash" ok \
  && "$simmac" wifi power refuse "managed by your organisation" && "$simmac" wifi power stays-off on \
  && "$simmac" wifi known add "-Dash" --password dash-pw || fail "a join or power script was refused"
out=$("$simmac" wifi)
has "$out" 'joining "Shop Wi-Fi" on 5 GHz: fails -3931 after 4 s'
has "$out" 'joining "-Dash": joins after 1 s'
has "$out" "power changes are refused: managed by your organisation"
has "$out" "switched off, Wi-Fi does not come back on"
has "$out" '"-Dash" (keeps a password)'
printf '%s\n' "$out" | grep -qF "dash-pw" && fail "simmac wifi printed a profile's password"
for bad in "join X 4 ok" "join X maybe" "join X ok --delay -2" "join" "power refuse" "power stays-off maybe" \
  "known add X --password"; do
  # shellcheck disable=SC2086
  "$simmac" wifi $bad >/dev/null 2>&1 && fail "wifi $bad was accepted"
done
"$simmac" wifi join clear && "$simmac" wifi power accept && "$simmac" wifi power stays-off off || fail "clearing refused"
out=$("$simmac" wifi)
printf '%s\n' "$out" | grep -qE "^joining|refused|does not come back" && fail "the scripts stayed: $out"

# The networksetup stand-in reads its arguments by position: "-Dash" is a name.
tool="$(dirname "$simmac")/simmac-tool"
"$simmac" wifi scan add "-Dash" -60 2 --password dash-pw || fail "scan add refused"
out=$("$tool" networksetup -setairportnetwork en0 "Cafe Net"; echo "exit $?")
[ "$out" = "$(printf 'Failed to join network Cafe Net.\nError: -3900 tmpErr\nexit 0')" ] || fail "networksetup: $out"
out=$("$tool" networksetup -setairportnetwork en0 "-Dash"; echo "exit $?")
[ "$out" = "exit 0" ] || fail "networksetup did not join -Dash: $out"
has "$("$simmac" wifi)" 'network "-Dash"'
"$tool" networksetup -setairportnetwork en0 >/dev/null 2>&1 && fail "networksetup took two arguments"

# The link owns its address and route: off, en0 holds none and nothing routes; a join gives them
# back, and a phone's network gives the phone's subnet.
"$simmac" wifi power off || fail "power off refused"
out=$("$simmac" network)
has "$out" "IPv4 primary (none)"
printf '%s\n' "$out" | grep -qF "inet 192.168.1.20" && fail "en0 kept its address with Wi-Fi off: $out"
"$simmac" wifi power on && "$simmac" wifi network "Test User’s  Home" || fail "power on refused"
out=$("$simmac" network)
has "$out" "inet 192.168.1.20 netmask 255.255.255.0"
has "$out" "IPv4 primary en0 router 192.168.1.1"
"$simmac" wifi hotspot answer p9 "Pocket Net" pocket-pw && "$simmac" wifi network "Pocket Net" || fail "phone join refused"
out=$("$simmac" network)
has "$out" "inet 172.20.10.2 netmask 255.255.255.240"
has "$out" "IPv4 primary en0 router 172.20.10.1"

"$simmac" wifi interface off || fail "interface off refused"
"$simmac" wifi signal -60 >/dev/null 2>&1 && fail "a reading was set without an interface"
has "$("$simmac" wifi)" "no Wi-Fi interface"
echo "simmac wifi: ok"
