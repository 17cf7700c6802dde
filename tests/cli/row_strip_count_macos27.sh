#!/bin/bash
# row_strip_count_macos27.sh SIMMAC EXE: on macOS 27 the logo's count of
# hidden icons and the Row 1 strip its click opens on the laptop agree: the
# strip lists as many icons as the logo says it hides, never "Nothing is
# hidden right now" while the logo counts some.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
"$simmac" preset macos27 >/dev/null || exit 1
own_item_run "$simmac" "$exe" orvelline.logo
wait_for 240 on_bar || fail "the app did not start"
launch_settled
_last_layout=
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
counted() { "$simmac" show | sed -n 's/.* orvelline\.logo .*Orvelline, \([0-9]*\) icons* hidden.*/\1/p'; }
some_counted() { [ "$(counted)" -gt 0 ] 2>/dev/null; }
wait_for 60 some_counted || fail "the logo counts no hidden icons on the fixture's bar"
count=$(counted)
strip() { "$simmac" controls 2>/dev/null | awk '/^window / { on = 0 } /^window / { w = $0 } /"Hidden"/ { on = 1 } on'; }
strip_open() { strip | grep -q '^  text'; }
wait_for 30 click_open || fail "the logo's click opened no Row 1 strip"
wait_for 30 strip_open || fail "no strip listed"
# Its tiles: the buttons but the close and the Row 2 ones.
tiles() { strip | grep '^  button' | grep -vc '"✕"\|"Row 2'; }
listed() { [ "$(tiles)" = "$count" ]; }
wait_for 30 listed || fail "the logo counts $count hidden icons, the strip lists $(tiles): $(strip)"
strip | grep -q "Nothing is hidden right now" && fail "the strip says nothing is hidden: $(strip)"
echo PASS
