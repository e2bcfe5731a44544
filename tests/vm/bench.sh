# The benchmarks: the hardware library against the bare mechanism on the same
# ports and interrupts, side by side in this guest. Each run counts as a check
# (it ran to the end); the figures are printed on "BENCH" lines for the host.
# Sourced by /init when the kernel command line says lorvan.mode=bench.

. /lib/vmtest/cards.sh

# bench NAME COMMAND...: runs one benchmark and shows its figures.
bench() {
  name=$1
  shift
  run "$@"
  printf '%s\n' "$OUT" | grep '^BENCH'
  check "bench: $name ran" '[ "$RC" -eq 0 ]'
}

# rtl8139's 08h-0Bh read back what is written: a port with no side effects.
bench "port functions vs inline in/out (rtl8139 08h)" lorvan-vm-bench ports 0 8
bench "WaitForIRQ vs a bare /dev/uioN read (pci-serial)" \
  lorvan-vm-bench latency 2 "$(uio_node 1b36 0002)" "$(config_file 1b36 0002)"
if [ -x /usr/bin/python3 ]; then
  bench "Python irq.wait() vs a bare os.read of /dev/uioN (pci-serial)" \
    /usr/bin/python3 /lib/vmtest/python_checks.py bench 2 "$(basename "$(uio_node 1b36 0002)")" "$(config_file 1b36 0002)" 400
fi
bench "cardbench-cli from the command raising the interrupt to its report (pci-serial)" \
  lorvan-vm-bench cli-latency 2 "$(uio_node 1b36 0002)" "$(config_file 1b36 0002)" /bin/cardbench-cli
bench "cardbench-cli per port command" lorvan-vm-bench cli 0 8 /bin/cardbench-cli
bench "1000 waits on one card, one interrupt" lorvan-vm-bench many 2 1000

# Last, so that the figures above come as before: the port functions
# through lorvan-run as a member of the bench group. The ports are held
# since execve(), so the port path is the same as root's.
. /lib/vmtest/privilege-setup.sh
run as_member "$launcher" lorvan-vm-bench ports 0 8
printf '%s\n' "$OUT" | grep '^BENCH' | sed 's/^BENCH ports /BENCH ports [lorvan-run, uid 1000] /'
check "bench: port functions through lorvan-run ran" '[ "$RC" -eq 0 ]'

# cardbench-cli --watch at its fastest on a real port, against a bare loop of
# the same inb for the same time: as root, then through lorvan-run as a
# member (cardbench-cli inherits the ports the launcher granted).
bench "cardbench-cli --watch at --every 0 vs inline inb (rtl8139 08h)" \
  lorvan-vm-bench watch 0 8 /bin/cardbench-cli
run as_member "$launcher" lorvan-vm-bench watch 0 8 /bin/cardbench-cli
printf '%s\n' "$OUT" | grep '^BENCH' | sed 's/^BENCH watch /BENCH watch [lorvan-run, uid 1000] /'
check "bench: the watch through lorvan-run ran" '[ "$RC" -eq 0 ]'
