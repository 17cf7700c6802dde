#!/bin/bash
# route_peer_e2e.sh SIMMAC EXE: one copy of the app serves its route on the
# route peer's port (loopback and the simulated bridge only) while another
# asks it; without the Local Network grant the ask is refused, and with
# nothing listening no answer comes.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $1"; cat "$HOME/serve.out" 2>/dev/null; exit 1; }
"$simmac" network interface en7 Ethernet "USB 10/100/1000 LAN" --speed 1000000000 || fail "en7 refused"
"$simmac" network route en7 --router 192.168.1.254 || fail "the route refused"
"$simmac" network interface bridge0 Bridge "Thunderbolt Bridge" || fail "the bridge refused"
"$simmac" network address bridge0 127.0.0.2 255.0.0.0 || fail "the bridge address refused"
"$simmac" grant LocalNetwork >/dev/null || fail "the grant refused"
"$simmac" host marketing-name "Mac Studio (M5 Ultra)" || fail "the model name refused"

# The port is this simulated Mac's: another copy of the app on this machine,
# with its own simulated Mac, holds its own.
"$exe" --route-peer-serve 30 >"$HOME/serve.out" 2>&1 &
server=$!
trap 'end_process $server "the peer server" || exit 1' EXIT
wait_for 60 grep -q '^listening=' "$HOME/serve.out" || fail "the listener never said"
[ "$(head -1 "$HOME/serve.out")" = 'listening=true on 44917; bridges ["127.0.0.2/255.0.0.0"]' ] || fail "the first line"
# Its sockets listen on loopback addresses only, on the port the simulated
# Mac recorded for 44917.
held=$(sed -n 's/.*"tcpPort\.44917": *"\([0-9]*\) .*/\1/p' "$ORV_SIMMAC/machine.json")
[ -n "$held" ] || fail "no port recorded for 44917: $(cat "$ORV_SIMMAC/machine.json")"
listens=$(ss -Hltnp 2>/dev/null | grep "pid=$server," | awk '{print $4}')
[ -n "$listens" ] || fail "no listening socket"
for at in $listens; do
  case "$at" in "127."*":$held") ;; *) fail "listens on $at (recorded: $held)" ;; esac
done

out=$("$exe" --route-peer-ask 127.0.0.1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "answer: wifi=false link=Ethernet model=Mac Studio (M5 Ultra)" ] || fail "the ask: $rc $out"

"$simmac" revoke LocalNetwork >/dev/null || fail "the revoke refused"
out=$("$exe" --route-peer-ask 127.0.0.1); rc=$?
[ "$rc" = 1 ] && [ "$out" = "no answer (denied: true)" ] || fail "the refused ask: $rc $out"

end_process $server "the peer server" || exit 1
"$simmac" grant LocalNetwork >/dev/null
out=$("$exe" --route-peer-ask 127.0.0.1); rc=$?
[ "$rc" = 1 ] && [ "$out" = "no answer (denied: false)" ] || fail "the ask of no one: $rc $out"
echo PASS
