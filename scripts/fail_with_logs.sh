# Sourced by the scripts that keep their programs' logs in "$work".
#
#   fail MESSAGE...
#
# Says what failed, starting with $fail_name, then the last $fail_log_lines
# lines (20 unless set) of each log in "$work", and exits 1.
fail() {
  echo "$fail_name: $*" >&2
  local log
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n "${fail_log_lines:-20}" "$log"; } >&2
  done
  exit 1
}
