# lorvan-run's helper as a process, the cards' UIO nodes and dumpability,
# checked as the bench group's member; each attack first on a plain process
# of the member's own. Sourced by privilege-checks.sh with its cards.conf in
# place (the helper holds the configured cards' config files).

# --- wait(-1): the helper is no child of the program -----------------------
run as_member sh -c 'sleep 30 & exec trace-probe --wait-any'
check "helper: control: wait(-1) blocks on a child forked before execve, which stays the program's zombie" \
  'has_line "wait: blocks on a running child it did not start" && has_line "after kill: zombie, its child"'
run as_member "$launcher" trace-probe --wait-any
echo "VMTEST NOTE wait(-1) through lorvan-run: $(printf '%s\n' "$OUT" | tr '\n' ';')"
check "helper: a program's wait(-1) gives ECHILD; the helper is no child of it, and gone once killed" \
  'printf "%s\n" "$OUT" | grep -q "^other: [0-9]* (lorvan-run) not-child$" && has_line "wait: ECHILD" &&
   has_line "after kill: gone"'

# --- a zero-length message is answered -------------------------------------
run as_member trace-probe --empty-message
check "helper: control: on a live SOCK_SEQPACKET socket a zero-length message reads as 0 bytes, like an end" \
  'has_line "recv: 0 bytes"'
run as_member "$launcher" trace-probe --empty-message
check "helper: a zero-length message is answered, refused (status 2)" 'has_line "recv: 5 bytes, answer 2"'

# --- a failed start: a member forces it with RLIMIT_NPROC ------------------
# The launcher then keeps no config file (host: IntxHelperProcess.
# AFailedStartClosesTheConfigDescriptorsAtOnce), says why once and starts
# the program without a helper; its ports are still granted.
run as_member /opt/util-linux/prlimit --nproc=1 "$launcher" trace-probe --fds
check "helper: with no process left to fork, the program starts without a helper, told why in one line" \
  '[ "$RC" -eq 0 ] && err_has "lorvan-run: no interrupt helper: fork: Resource temporarily unavailable" &&
   [ "$(printf "%s\n" "$ERR" | grep -c .)" -eq 1 ] && has_line "helper none" &&
   ! printf "%s\n" "$OUT" | grep -q " socket:" && ! printf "%s\n" "$OUT" | grep -q " /sys/"'

# --- the helper runs under its seccomp filter -------------------------------
/opt/util-linux/setpriv --reuid=1000 --regid=1000 --groups=$group --inh-caps=-all \
  env "$launcher" sleep 3 </dev/null >/dev/null 2>&1 &
sleep 1
helper_pid=$(for stat in /proc/[0-9]*/stat; do
  read -r p comm rest < "$stat" 2>/dev/null || continue
  [ "$comm" = "(lorvan-run)" ] && [ "$(cut -d' ' -f6 "$stat")" = "$p" ] && echo "$p"
done | head -n 1)
seccomp=$( [ -n "$helper_pid" ] && grep -E '^Seccomp(_filters)?:' "/proc/$helper_pid/status" | tr '\n\t' '  ')
wait
echo "VMTEST NOTE helper ${helper_pid:-none}: $seccomp"
check "helper: it runs under a seccomp filter (mode 2)" 'printf "%s\n" "$seccomp" | grep -q "Seccomp: 2 "'
# The filter itself on this kernel: a call outside its list kills the
# process that makes it, and only that one; the protocol still works.
run privilege_tests --gtest_filter='HelperConfinement.*:IntxHelperProcess.*:IntxHelper.AMalformed*'
check "helper: under its filter a forbidden call is fatal to that process alone (its parent sees SIGSYS)" \
  '[ "$RC" -eq 0 ] && printf "%s\n" "$OUT" | grep -q "OK \] HelperConfinement.ACallOutsideTheListKillsTheProcessAndOnlyIt"'

# --- the UIO nodes: a member maps a card's memory BAR read-only ----------
node=$(uio_node 10ec 8139)
run trace-probe --uio-map "$node"
check "uio: control: root maps the rtl8139's map0 writable" 'has_line "map0 write, read-write node: worked (mapped writable)"'
run as_member trace-probe --uio-map "$node"
echo "VMTEST NOTE uio as a member: $(printf '%s\n' "$OUT" | tr '\n' ';')"
check "uio: a member maps map0 read-only without lorvan-run, and can neither map it writable nor open the node for writing" \
  'printf "%s\n" "$OUT" | grep -q "^map0 read: worked (" && has_line "map0 write: refused (Permission denied)" &&
   has_line "open read-write: refused (Permission denied)"'
run /opt/util-linux/setpriv --reuid=1000 --regid=1000 --clear-groups --inh-caps=-all env trace-probe --uio-map "$node"
check "uio: outside the group the node cannot be opened at all" 'has_line "open read-only: refused (Permission denied)"'

# --- dumpability of a program with file capabilities ----------------------
# Measured on a copy of busybox with a file capability and no prctl of its
# own: a non-dumpable process's /proc/PID/status is root's. Started from a
# member's own shell (through env, holding nothing), and by root's setpriv,
# which executes it still holding root's capabilities (not through the
# as_member function: in the background $! would be a subshell's).
# (Named busybox: it reads its applet from argv[1] only under that name.)
mkdir -p /opt/lorvan-run/cap
cp /bin/busybox /opt/lorvan-run/cap/busybox
chmod 0755 /opt/lorvan-run/cap /opt/lorvan-run/cap/busybox
/opt/libcap/setcap cap_sys_rawio=p /opt/lorvan-run/cap/busybox
dumpable_of() {
  /opt/util-linux/setpriv --reuid=1000 --regid=1000 --groups=$group $1 /opt/lorvan-run/cap/busybox sleep 2 </dev/null >/dev/null 2>&1 &
  p=$!
  sleep 0.5
  owner=$(stat -c %u /proc/$p/status 2>/dev/null || echo gone)
  prm=$(awk '/^CapPrm:/ { print $2 }' /proc/$p/status 2>/dev/null)
  wait $p
  case $owner in
    0) echo "no (CapPrm $prm)" ;;
    1000) echo "yes (CapPrm $prm)" ;;
    *) echo "unknown: the program had ended" ;;
  esac
}
from_member=$(dumpable_of "--inh-caps=-all env")
from_holder=$(dumpable_of "")
echo "VMTEST NOTE dumpable on $(uname -r): from a member's shell $from_member; from root's setpriv (the caller holds the capability) $from_holder"
check "dumpable: a file-capability program from a member's shell is not dumpable; from a caller holding its capabilities it is" \
  '[ "${from_member%% *}" = no ] && [ "${from_holder%% *}" = yes ]'
rm -rf /opt/lorvan-run/cap
