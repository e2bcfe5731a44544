#!/bin/sh
# The launcher and its interrupt helper cannot be traced, read or have
# their descriptors taken by the caller's uid, on this machine's kernel,
# whatever that kernel does by itself for a program with file capabilities.
# The probe is the target's parent each time (the helper's by adoption)
# and first shows that every attack works on a plain process of the same
# uid.
# Needs root (setcap, and a uid to run as); skipped (77) otherwise.
# Usage: untraceable_test.sh lorvan-run trace-probe start-helper-then-exec
set -u
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
. "$(dirname "$0")/checks.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$1" "$dir/lorvan-run"
cp "$2" "$dir/trace-probe"
cp "$3" "$dir/start-helper-then-exec"
chmod 755 "$dir"/*
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
attacks="pidfd_getfd /proc/PID/fd /proc/PID/mem PTRACE_ATTACH PTRACE_SEIZE process_vm_readv"
# every_attack OUTPUT VERDICT: each attack's line says VERDICT.
every_attack() {
  for attack in $attacks; do
    grep -q "^$attack: $2 " "$1" || { echo "  $attack: $(grep "^$attack:" "$1")"; return 1; }
  done
}

as_nobody "$dir/trace-probe" --own > "$dir/own"
cat "$dir/own"
check "every attack works on a plain process of the same uid" every_attack "$dir/own" worked

# The launcher, stopped at its first message: this machine has no cards.conf
# it trusts, so it says why before it raises anything. Started by setpriv
# from root, which executes it still holding the capabilities it carries:
# the kernel then leaves it dumpable, as on every kernel (started from a
# process of uid 65534 holding none, the kernel makes it non-dumpable
# itself), so only its own first call can refuse here. The probe becomes
# uid 65534 to attack.
if ! setcap cap_dac_override,cap_sys_rawio=p "$dir/lorvan-run" 2>/dev/null; then
  echo "skipped: cannot give the launcher file capabilities here"
  exit 77
fi
"$dir/trace-probe" --as 65534 --launch lorvan-run \
  setpriv --reuid=65534 --regid=65534 --clear-groups "$dir/lorvan-run" /bin/true > "$dir/launcher"
cat "$dir/launcher"
if grep -q "never waited" "$dir/launcher"; then
  echo "skipped: the launcher wrote no message here (a trusted /etc/lorvan/cards.conf?)"
  exit 77
fi
check "the launcher is not dumpable" grep -q "^dumpable: no " "$dir/launcher"
check "... and refuses every attack" every_attack "$dir/launcher" refused

# The helper, as the launcher starts it, attacked by a subreaper above the
# program, which adopts it (forked twice, it is no child of the program).
touch "$dir/config"
chown 65534 "$dir/config"
as_nobody "$dir/trace-probe" --adopted "$dir/start-helper-then-exec" "$dir/config" /bin/sleep 2 > "$dir/helper"
cat "$dir/helper"
check "the helper is not dumpable" grep -q "^dumpable: no " "$dir/helper"
check "... and refuses every attack" every_attack "$dir/helper" refused

# wait(-1) in the program: first shown to block on a child that another
# process forked before executing it, then the helper is none of its
# children; killed, it is no zombie of the program's.
as_nobody sh -c "sleep 30 & exec '$dir/trace-probe' --wait-any" > "$dir/plain-wait"
cat "$dir/plain-wait"
check "wait(-1) blocks on a child forked before execve, which stays its zombie" \
  sh -c "grep -q '^wait: blocks on a running child' '$dir/plain-wait' && grep -q '^after kill: zombie, its child' '$dir/plain-wait'"
as_nobody "$dir/start-helper-then-exec" "$dir/config" "$dir/trace-probe" --wait-any start-helper-th > "$dir/helper-wait"
cat "$dir/helper-wait"
check "the program's wait(-1) gives ECHILD, the helper is no child of it, nor its zombie once killed" \
  sh -c "grep -q '^other: [0-9]* (start-helper-th) not-child' '$dir/helper-wait' && grep -qx 'wait: ECHILD' '$dir/helper-wait' &&
         grep -qE '^after kill: (gone|zombie)\$' '$dir/helper-wait'"

end_checks
