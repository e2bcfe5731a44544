# Sourced by the launcher's shell tests: one verdict line per check, the
# failed ones counted in $failures for the script's exit status.
failures=0
check() {
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# The script's last line: its verdict, and as many as failed for its status.
end_checks() {
  [ "$failures" -eq 0 ] && echo "all passed"
  exit "$failures"
}
