#!/bin/sh
# census_revoked.sh SIMMAC EXE CODE TEXT FLAG: with Accessibility revoked on
# the simulated Mac (for the app and for a terminal it may run under), the
# run must end with CODE and print TEXT.
simmac=$1; exe=$2; code=$3; text=$4; flag=$5
"$simmac" revoke Accessibility com.zentrova.orvelline >/dev/null || exit 1
"$simmac" revoke Accessibility com.apple.Terminal >/dev/null || exit 1
exec "$(dirname "$0")/expect.sh" "$code" "$text" -- "$exe" "$flag"
