#!/bin/bash
# simmac_network.sh SIMMAC: the simulated Mac's interfaces as a person
# scripts them: a fresh Mac's loopback and Wi-Fi, an added and a removed
# interface, a rate, counters set to script a wrap, and the refusals.
simmac=$1
fail() { echo "FAIL: $1"; "$simmac" network; exit 1; }
list=$("$simmac" network) || fail "no listing"
echo "$list" | grep -q '^lo0  Loopback' || fail "no loopback"
echo "$list" | grep -q '^en0  IEEE80211 "Wi-Fi"  rate down 2000 up 400 B/s' || fail "no quiet Wi-Fi"
"$simmac" network interface en5 Ethernet "USB 10/100/1000 LAN" || fail "the interface was refused"
"$simmac" network rate en5 85000 4000 || fail "the rate was refused"
"$simmac" network | grep -q '^en5  Ethernet "USB 10/100/1000 LAN"  rate down 85000 up 4000 B/s' || fail "en5 not listed"
"$simmac" network counters en5 4294967295 7 || fail "the counters were refused"
"$simmac" network | grep -Eq '^en5 .* counters received [0-9]+ sent [0-9]+$' || fail "no counters"
received=$("$simmac" network | sed -n 's/^en5 .* received \([0-9]*\) .*/\1/p')
[ "$received" -lt 4294967295 ] || [ "$received" -eq 4294967295 ] || fail "a counter wider than 32 bits: $received"
"$simmac" network interface en5 remove || fail "the removal was refused"
"$simmac" network | grep -q '^en5' && fail "en5 stayed"
"$simmac" network rate en9 1 1 2>/dev/null; [ $? -eq 1 ] || fail "an unknown interface was not refused"
"$simmac" network counters en0 4294967296 0 2>/dev/null; [ $? -eq 1 ] || fail "a 33-bit counter was not refused"
"$simmac" network rate en0 -5 1 2>/dev/null; [ $? -eq 2 ] || fail "a negative rate was not a usage error"
echo "$list" | grep -q '^IPv4 primary en0 router 192.168.1.1$' || fail "no IPv4 route"
echo "$list" | grep -q '^    inet 192.168.1.20 netmask 255.255.255.0$' || fail "no Wi-Fi address"
"$simmac" network address en0 10.0.0.2 255.0.0.0 && "$simmac" network address en0 remove 192.168.1.20 || fail "an address change was refused"
"$simmac" network route en0 --router 10.0.0.1 || fail "the route was refused"
list=$("$simmac" network)
echo "$list" | grep -q '^IPv4 primary en0 router 10.0.0.1$' || fail "the router stayed"
echo "$list" | grep -q 'inet 192.168.1.20' && fail "the removed address stayed"
"$simmac" network address en0 10.0.0 255.0.0.0 2>/dev/null; [ $? -eq 1 ] || fail "a short address was not refused"
"$simmac" network route en9 2>/dev/null; [ $? -eq 1 ] || fail "a route through no interface was not refused"
"$simmac" network route none && "$simmac" network | grep -q '^IPv4 primary (none)$' || fail "the route stayed"
echo "$list" | grep -q '^IPv6 primary (none)$' || fail "a fresh Mac has an IPv6 route"
"$simmac" network interface bridge0 Bridge "Thunderbolt Bridge" --speed 10000000000 --baud 20000000000 \
  || fail "an interface with speeds was refused"
"$simmac" network route bridge0 --router fe80::1 --ipv6 || fail "the IPv6 route was refused"
list=$("$simmac" network)
echo "$list" | grep -A1 '^bridge0  Bridge "Thunderbolt Bridge" ' \
  | grep -q '^    link speed 10000000000 baud 20000000000 bit/s  record received 0 sent 0$' || fail "no speeds"
echo "$list" | grep -q '^IPv6 primary bridge0 router fe80::1$' || fail "no IPv6 route"
"$simmac" network route bridge0 --router 10.0.0.1 --ipv6 2>/dev/null; [ $? -eq 1 ] || fail "an IPv4 router on IPv6 was not refused"
"$simmac" network interface en6 Ethernet --speed fast 2>/dev/null; [ $? -eq 2 ] || fail "a word for a speed was not a usage error"
echo PASS
