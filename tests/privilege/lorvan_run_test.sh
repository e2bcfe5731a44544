#!/bin/sh
# lorvan-run as a process, where it runs without privilege: bad program
# names end with status 127 and one message; a cards.conf it cannot trust
# grants nothing, says why in one line, and the program still starts with
# no claim of ports or helper in its environment.
# Usage: lorvan_run_test.sh PATH/TO/lorvan-run VERSION
set -u
run=$1
version=$2
. "$(dirname "$0")/checks.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$run" /nonexistent/program 2> "$out/err"
check "a missing program: status 127" [ $? -eq 127 ]
check "... and one line naming it" [ "$(cat "$out/err")" = "lorvan-run: /nonexistent/program: No such file or directory" ]
"$run" /tmp 2> "$out/err"
check "a directory: status 127" [ $? -eq 127 ]
check "... and one line saying so" [ "$(cat "$out/err")" = "lorvan-run: /tmp: not a regular file" ]
"$run" 2> "$out/err"
check "no program: usage, status 2" [ $? -eq 2 ]
check "... pointing at --help" [ "$(tail -n 1 "$out/err")" = "Try 'lorvan-run --help' for more information." ]
"$run" -x /bin/echo started > "$out/out" 2> "$out/err"
status=$?
check "an unknown option: status 2, nothing started" eval \
  '[ "$status" -eq 2 ] && [ ! -s "$out/out" ] && [ "$(head -n 1 "$out/err")" = "lorvan-run: unknown option '"'-x'"'" ]'
"$run" --help > "$out/out" 2> "$out/err"
status=$?
check "--help: the usage on standard output, status 0" eval \
  '[ "$status" -eq 0 ] && [ ! -s "$out/err" ] && [ "$(head -n 1 "$out/out")" = "Usage: lorvan-run PROGRAM [ARGS...]" ]'
check "--version: name and version" [ "$("$run" --version)" = "lorvan-run $version" ]

# As an ordinary user (nobody) when this runs as root; this build machine
# has no /etc/lorvan/cards.conf, or one that nobody may not have written.
as_user() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi; }
cp "$run" "$out/lorvan-run"
chmod 755 "$out" "$out/lorvan-run"
LORVAN_PORT_GRANTS=0:10000 LORVAN_INTX_HELPER=0 as_user "$out/lorvan-run" /bin/sh -c \
  'echo started; env | grep "^LORVAN_" || true' > "$out/out" 2> "$out/err"
status=$?
check "an unprivileged run starts the program" [ "$status" -eq 0 ] && [ "$(head -n 1 "$out/out")" = started ]
check "... with no port claim or helper taken from the caller" [ "$(wc -l < "$out/out")" -eq 1 ]
check "... and one line saying why no ports were granted" \
  sh -c "[ \$(wc -l < '$out/err') -eq 1 ] && grep -q '^lorvan-run: no ports granted: ' '$out/err'"
as_user "$out/lorvan-run" /bin/sh -c 'grep -E "^Cap(Prm|Eff|Amb):" /proc/self/status; grep NoNewPrivs /proc/self/status' \
  > "$out/out" 2> /dev/null
check "the program holds no capability and cannot gain one" \
  [ "$(grep -c -E '0000000000000000$|NoNewPrivs:.1$' "$out/out")" -eq 4 ]

end_checks
