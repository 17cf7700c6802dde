#!/bin/sh
# drag_helper_drop.sh SIMMAC EXE: with nothing granted, the wizard's "Open
# Accessibility Settings" brings System Settings above the app's windows and
# docks the drag helper under it; the helper's tile dragged onto the list,
# at a point where the wizard's own window lies under System Settings,
# switches the app on (the topmost window at the point takes the drop).
# With "stepper" the wizard's permission page asks, and the helper keeps
# clear of its "Waiting for macOS" button (no drop: the page restarts the app
# once the grant holds).
set -u
simmac=$1; exe=$2; style=${3:-checklist}
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
trap 'end_own_app "$simmac" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" windows | awk '$2 == "layer" && $3 != 25'; "$simmac" grants; grep QVPermissionWizard "$log" 2>/dev/null | tail -20; exit 1; }
# A window's frame, "x y w h", from its line in `simmac windows`.
frame() { sed -n 's/.*(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/p' | head -n 1; }
normal() { "$simmac" windows | awk '$2 == "layer" && $3 == 0'; }
listed() { normal | grep -q "$1"; }
helper() { "$simmac" windows | grep -q 'Orvelline drag helper'; }
# The helper as a person sees it: its tile's picture has landed and it is no
# longer faded out.
helper_shown() { "$simmac" windows | grep 'Orvelline drag helper' | grep -qv ' alpha '; }
# System Settings is the frontmost normal window, above the wizard.
settings_in_front() { normal | head -n 1 | grep -q 'Privacy & Security: Accessibility'; }
granted() { "$simmac" grants | grep '^Accessibility' | grep ' com.zentrova.orvelline ' | grep -q ' allowed '; }

"$simmac" preset noGrants >/dev/null || fail "no preset"
"$simmac" defaults write com.zentrova.orvelline QVPermissionWizardStyle string "$style" || fail "no style"
"$simmac" open "$bundle" || fail "open refused the app"
wait_for 240 listed 'Orvelline Permissions' || fail "the wizard did not open"
start() { "$simmac" press "Get Started" >/dev/null; }
[ "$style" != stepper ] || wait_for 60 start || fail "no Get Started button"
press() { "$simmac" press "Open Accessibility Settings" >/dev/null; }
wait_for 60 press || fail "no Open Accessibility Settings button"
wait_for 60 helper || fail "the drag helper did not dock"
wait_for 60 helper_shown || fail "the drag helper stays faded out"
wait_for 60 settings_in_front || fail "System Settings is not above the app's windows"
granted && fail "granted before the drop"

if [ "$style" = stepper ]; then
  wizard=$(normal | awk '/Orvelline Permissions/ { print $1; exit }')
  waiting() { "$simmac" controls "$wizard" | grep -q '^ *button *"Waiting for macOS'; }
  wait_for 60 waiting || fail "the page does not wait for macOS: $("$simmac" controls "$wizard")"
  at=$("$simmac" controls "$wizard" | sed -n 's/^ *button *"Waiting for macOS.*(\([-0-9.]*\), \([-0-9.]*\))$/\1 \2/p' | head -n 1)
  set -- $at $("$simmac" windows | grep 'Orvelline drag helper' | frame)
  awk -v x="$1" -v y="$2" -v l="$3" -v t="$4" -v w="$5" -v h="$6" 'BEGIN { exit (x >= l && x <= l + w && y >= t && y <= t + h) }' ||
    fail "the drag helper ($3 $4 $5 $6) covers the wizard's Waiting for macOS button at $1 $2"
  echo PASS
  exit 0
fi

set -- $("$simmac" windows | grep 'Orvelline drag helper' | frame)
tx=$(awk -v x="$1" 'BEGIN { print x + 51 }') ty=$(awk -v y="$2" 'BEGIN { print y + 55 }')
set -- $(normal | grep 'Privacy & Security: Accessibility' | frame)
lx=$(awk -v x="$1" -v w="$3" 'BEGIN { print x + w / 2 }') ly=$(awk -v y="$2" 'BEGIN { print y + 110 }')
set -- $(normal | grep 'Orvelline Permissions' | frame)
awk -v x="$lx" -v y="$ly" -v l="$1" -v t="$2" -v w="$3" -v h="$4" 'BEGIN { exit !(x > l && x < l + w && y > t && y < t + h) }' ||
  fail "the list's point $lx $ly is not over the wizard's window: the check would prove nothing"
"$simmac" drag "$tx" "$ty" "$lx" "$ly" >/dev/null || fail "no drag"
wait_for 60 granted || fail "the drop from the tile at $tx $ty onto the list at $lx $ly granted nothing"
echo PASS
