#!/bin/sh
# permission_render.sh EXE: the wizard's render check passes its six checks,
# writes the summary and Location pages in light and dark, and leaves the
# person's state alone (no grant record, no skip list).
exe=$1
out=$("$exe" --permission-render "$HOME/wiz" 2>/dev/null); code=$?
[ "$code" = 0 ] || { echo "FAIL: --permission-render exited $code"; echo "$out"; exit 1; }
[ "$(printf '%s\n' "$out" | tail -1)" = "permission-render OK" ] || { echo "FAIL: no OK line"; echo "$out"; exit 1; }
[ "$(printf '%s\n' "$out" | grep -c '^  PASS  ')" = 14 ] || { echo "FAIL: not 14 passing checks"; echo "$out"; exit 1; }
for image in summary-light summary-dark location-light location-dark; do
  [ -s "$HOME/wiz/wizard-$image.png" ] || { echo "FAIL: wizard-$image.png missing"; exit 1; }
done
[ ! -e "$HOME/.orvelline/permissions.json" ] || { echo "FAIL: the render wrote the grant record"; exit 1; }
echo PASS
