#!/bin/bash
# location_probe.sh SIMMAC EXE: the probe records, time-stamped, what the
# system reported until the permission is decided; into a missing folder it
# records nothing and still ends 0; without a path it is an unknown flag;
# asked to activate under the focus guard it ends the run with 97.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" prompt-rule allow || exit 1
work=$(mktemp -d); cd "$work" || exit 1
"$exe" --location-probe probe.txt >/dev/null || { echo "FAIL: the probe did not end with 0"; exit 1; }
cat probe.txt; echo
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  '
[ "$(grep -cvE "$stamp" probe.txt)" = 0 ] || { echo "FAIL: a line without its time stamp"; exit 1; }
grep -qE "${stamp}usage string present: true$" probe.txt || { echo "FAIL: the bundle's usage text"; exit 1; }
grep -qE "${stamp}status before request: notDetermined$" probe.txt || { echo "FAIL: the status before"; exit 1; }
tail -n 2 probe.txt | head -n 1 | grep -qE 't\+1s status: authorizedAlways$' || { echo "FAIL: no decided first tick"; exit 1; }
tail -n 1 probe.txt | grep -qE "${stamp}done$" || { echo "FAIL: no done line"; exit 1; }

"$exe" --location-probe missing/folder/probe.txt >/dev/null || { echo "FAIL: a missing folder is no failure"; exit 1; }
[ -e missing ] && { echo "FAIL: the probe made a folder"; exit 1; }

"$exe" --location-probe >/dev/null 2>&1; rc=$?
[ "$rc" = 2 ] || { echo "FAIL: a probe without a path ended with $rc, not 2"; exit 1; }

QV_SELFTEST_FOCUS_GUARD=1 "$exe" --location-probe guarded.txt --activate >/dev/null 2>&1; rc=$?
[ "$rc" = 97 ] || { echo "FAIL: the guarded activation ended with $rc, not 97"; exit 1; }
echo PASS
