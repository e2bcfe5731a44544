#!/bin/sh
# The launcher and its interrupt helper cannot be traced, read or have
# their descriptors taken by the caller's uid, on this machine's kernel,
# whatever that kernel does by itself for a program with file capabilities.
# The probe is the target's parent each time and first shows that every
# attack works on a plain process of the same uid.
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
# from root as the issue's measurement was: this machine's kernel (6.18)
# then leaves a program with file capabilities dumpable (started from a
# process of uid 65534 it does not). The probe becomes uid 65534 to attack.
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

# The helper, as the launcher starts it, attacked by the program executed
# after it: its parent.
touch "$dir/config"
chown 65534 "$dir/config"
as_nobody "$dir/start-helper-then-exec" "$dir/config" "$dir/trace-probe" --children > "$dir/helper"
cat "$dir/helper"
check "the helper is not dumpable" grep -q "^dumpable: no " "$dir/helper"
check "... and refuses every attack" every_attack "$dir/helper" refused

end_checks
