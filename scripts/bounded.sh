# Sourced by the scripts whose steps may hang (package downloads, wine):
# each step runs under a time limit, and any failure ends the run with a
# message naming the step. Set script_name before sourcing.

fail() {
  printf '%s: FAILED: %s\n' "$script_name" "$*" >&2
  exit 1
}

# bounded SECONDS WHAT COMMAND...: runs the command, fails the run when it
# fails or outlives its time.
bounded() {
  local seconds=$1 what=$2
  shift 2
  local status=0
  timeout --kill-after=10 "$seconds" "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "$what: no result after ${seconds} s"
  elif [ "$status" -ne 0 ]; then
    fail "$what (exit status $status)"
  fi
}
