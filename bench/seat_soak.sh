#!/usr/bin/env bash
# seat_soak.sh [BUILD FOLDER] [ROUNDS]: the soak of the app's own moves, run
# by hand: ROUNDS rounds (default 20) of the command-line check
# tests/cli/seat_soak.sh on a scratch simulated Mac (fresh HOME and
# ORV_SIMMAC, removed afterwards). Each round on the notched laptop goes idle
# past every idle gate, changes to the desk and back, switches Bluetooth off
# and on, moves Dropbox between the Main Stage and Row 1 and Command-drags
# the divider; every one-second reading must show the logo clear of the notch
# and on screen and the curtain as the person left it, and at the end what
# the person placed stands where they put it. Prints the check's last lines
# and its verdict; exits with it.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
rounds=${2:-20}
exe="$build/Orvelline.app/Contents/MacOS/orvelline"
simmac="$build/bin/simmac"
[ -x "$exe" ] && [ -x "$simmac" ] || { echo "build orvelline and simmac in $build first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
start=$(date +%s)
"$root/tests/support/isolated.sh" "$scratch" "$root/tests/cli/seat_soak.sh" "$simmac" "$exe" "$rounds" > "$scratch/soak.log" 2>&1
rc=$?
tail -n 40 "$scratch/soak.log"
echo "$rounds rounds in $(( $(date +%s) - start )) s: $( [ $rc = 0 ] && echo passed || echo FAILED )"
exit $rc
