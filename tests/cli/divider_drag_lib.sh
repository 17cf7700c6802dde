# divider_drag_lib.sh: the divider drag checks' case, sourced after lib.sh
# with simmac and exe set. The plan keeps NordVPN and Spotlight (seats 970
# and 1010) behind the divider (943), where they sit; divider_drag_past_two
# starts the app, waits until it holds still, and Command-drags the divider
# from its middle to just left of Spotlight, past both.
divider_fixture "$simmac" noclock || exit 1
support="$HOME/Library/Application Support/Orvelline"
mkdir -p -m 700 "$support" || exit 1
printf '%s\n' '{"show":[],"hide":["com.nordvpn.macos-Item-0","com.apple.Spotlight-Item-0"],"alwaysHide":[],"source":"Edited here","importedAt":""}' \
  >"$support/icon-plan.json" || exit 1
app=
trap 'end_check_app || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; "$exe" --remote census; cat "$TMPDIR/app.log"; exit 1; }
x_of() { "$simmac" show | awk -v n="$1" '$5 == n || $6 == n { print $1; exit }'; }
divider_width() { "$simmac" show | awk '$5 == "orvelline.hide.separator" || $6 == "orvelline.hide.separator" { print $2; exit }'; }
is_open() { [ "$(divider_width)" = "8.0" ]; }
is_closed() { [ "$(divider_width)" = "10000.0" ]; }
plan_wants() { "$exe" --remote census | grep -F "<- plan wants"; }

divider_drag_past_two() {
  "$exe" >>"$TMPDIR/app.log" 2>&1 &
  app=$!
  wait_for 240 is_open || fail "the open divider never reached the shared bar"
  _last_layout=
  WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
  [ -z "$(plan_wants)" ] || fail "before the drag the plan already disagrees with the bar"
  local bar_mid from to
  bar_mid=$("$simmac" show | sed -n 's/.*top \([0-9.]*\), height \([0-9.]*\).*/\1 \2/p' | awk '{print $1 + $2 / 2}')
  from=$(awk -v x="$(x_of orvelline.hide.separator)" 'BEGIN { print x + 4 }')
  to=$(awk -v x="$(x_of Spotlight)" 'BEGIN { print x - 6 }')
  "$simmac" drag "$from" "$bar_mid" "$to" "$bar_mid" --command >/dev/null || fail "the drag was refused"
  _passed() {
    awk -v d="$(x_of orvelline.hide.separator)" -v s="$(x_of Spotlight)" -v n="$(x_of NordVPN)" \
      'BEGIN { exit !(d != "" && s != "" && n != "" && d + 0 < s + 0 && d + 0 < n + 0) }'
  }
  wait_for 30 _passed || fail "the drag did not carry the divider past Spotlight and NordVPN"
}
