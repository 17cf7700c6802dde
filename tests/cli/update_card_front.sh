#!/bin/bash
# update_card_front.sh SIMMAC EXE: the update card shown on its own, at a
# launch in the background, stays over Finder's window through the launch's
# own steps; once the person brings the app forward, Escape answers it.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
export QV_UPDATE_PREVIEW_CARD=1
own_item_run "$simmac" "$exe" orvelline.logo
# The windows at the normal level, front first: "<number> <owner>".
plain() { "$simmac" windows | awk '$2 == "layer" && $3 == 0 { print $1, $6 }'; }
card_shown() { plain | grep -q ' Orvelline$'; }
card_gone() { ! card_shown; }
card_first() { plain | head -n 1 | grep -q ' Orvelline$'; }
wait_for 240 on_bar || fail "the app did not start"
wait_for 60 card_shown || fail "no update card came"
card_first || fail "the card came up behind another app's window: $(plain)"
# The launch's own steps run meanwhile (the logo's hint goes 8 s in, the
# placement checks at 10 and 25 s).
launch_settled
card_first || fail "the launch's own steps put another app's window over the card: $(plain)"
"$simmac" front com.zentrova.orvelline >/dev/null || fail "the app could not be brought forward"
"$simmac" key 53 >/dev/null || fail "Escape could not be pressed"
wait_for 30 card_gone || fail "Escape did not answer the card: $(plain)"
echo PASS
