#!/bin/sh
# The feedback host mode over pipes: "ready" for a configuration, then the
# first snapshot request; the end of the input ends it with 0; bytes without
# a final line feed are never handled; given with anything else it says it
# takes no argument.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }

raw="${TMPDIR:-/tmp}/feedback-host.$$"
# The input stays open until the host asked for its snapshot (at most 60 s),
# so the end of the input never overtakes the compose line on a slow machine.
{ printf '{"config":{}}\n{"cmd":"compose"}\n'
  for _ in $(seq 600); do grep -q '"want":"snapshot"' "$raw" 2>/dev/null && break; sleep 0.1; done
} | "$exe" --feedback-host > "$raw"
code=$?
[ "$code" = 0 ] || fail "ended with $code"
out=$(grep -v '^{"log":' "$raw")
[ "$(printf '%s\n' "$out" | sed -n 1p)" = '{"event":"ready"}' ] || fail "first line: $out"
second=$(printf '%s\n' "$out" | sed -n 2p)
case "$second" in *'"want":"snapshot"'*) ;; *) fail "no snapshot request: $out" ;; esac
case "$second" in *'"id":1'[,}]*) ;; *) fail "the first request is not id 1: $second" ;; esac

printf '{"config":{}}' | "$exe" --feedback-host > "$raw"
[ $? = 0 ] || fail "the end of the input did not end it with 0"
out=$(grep -v '^{"log":' "$raw")
[ -z "$out" ] || fail "a line without its line feed was handled: $out"
rm -f "$raw"

said=$("$exe" --feedback-host extra < /dev/null 2>&1)
[ $? = 2 ] || fail "--feedback-host with another argument did not end with 2"
case "$said" in *"--feedback-host takes no argument"*) ;; *) fail "the refusal does not say why: $said" ;; esac
echo PASS
