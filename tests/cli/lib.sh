# Shared by the command-line checks: waits for a state, never for a time.
# Sourced: . "$(dirname "$0")/lib.sh"

# wait_for SECONDS CMD...: runs CMD until it succeeds; returns 1 when SECONDS
# of wall time passed first. The limit only ends a run that would never get
# there, so it is generous (a loaded machine under the sanitizers is slow).
wait_for() {
  _limit=$1; shift
  _end=$(( $(date +%s) + _limit ))
  until "$@"; do
    [ "$(date +%s)" -lt "$_end" ] || return 1
    sleep 0.1
  done
}

# sigterm_held PID: the process blocks or catches SIGTERM (bit 14 of the hex
# SigBlk and SigCgt masks in /proc/PID/status).
sigterm_held() {
  for _mask in $(sed -n 's/^Sig\(Blk\|Cgt\):[[:space:]]*//p' "/proc/$1/status" 2>/dev/null); do
    [ $(( 0x$_mask & 0x4000 )) -ne 0 ] && return 0
  done
  return 1
}

# newest_key_press: in `simmac idle`, the key-down idle time (type 10) is the
# smallest of all event types and equals the any-input time, both read at one
# instant: the last key press is the newest input, however long ago it was.
newest_key_press() {
  "$1" idle | awk '
    /^any input:/ { any = $3 }
    /^type / { t = $2; sub(":", "", t); v[t] = $3 }
    END {
      if (!(10 in v) || any == "") exit 1
      for (t in v) if (t != 10 && v[t] + 0 <= v[10] + 0) exit 1
      exit !(any + 0 == v[10] + 0)
    }'
}
