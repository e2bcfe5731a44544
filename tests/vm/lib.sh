# Helpers of the guest's checks: the verdict lines the host reads, running a
# command with its output kept, and facts about the emulated PCI cards.
# Every line meant for the host starts with "VMTEST".

PASSED=0
FAILED=0

pass() {
  PASSED=$((PASSED + 1))
  echo "VMTEST PASS $1"
}

# fail NAME: also shows what the last `run` saw, so a failure explains itself.
fail() {
  FAILED=$((FAILED + 1))
  echo "VMTEST FAIL $1"
  if [ -n "${RAN:-}" ]; then
    echo "$RAN" "(exit $RC)" | sed 's/^/VMTEST |   ran: /'
    printf '%s\n' "$OUT" | sed 's/^/VMTEST |   out: /'
    printf '%s\n' "$ERR" | sed 's/^/VMTEST |   err: /'
  fi
  if command -v on_failure >/dev/null; then on_failure | sed 's/^/VMTEST |   state: /'; fi
}

# run COMMAND...: keeps standard output in OUT, standard error in ERR and the
# exit status in RC.
run() {
  RAN="$*"
  "$@" </dev/null >/tmp/out 2>/tmp/err
  RC=$?
  OUT=$(cat /tmp/out)
  ERR=$(cat /tmp/err)
}

# check NAME CONDITION: passes when the shell condition (a string, so it may
# join tests with && and ||) holds.
check() {
  if eval "$2"; then pass "$1"; else fail "$1"; fi
}

# expect NAME EXPECTED COMMAND...: runs the command and passes when its
# standard output is exactly EXPECTED and it exits 0.
expect() {
  name=$1
  expected=$2
  shift 2
  run "$@"
  if [ "$RC" -eq 0 ] && [ "$OUT" = "$expected" ]; then
    pass "$name"
  else
    printf '%s\n' "$expected" | sed 's/^/VMTEST |   expected: /'
    fail "$name"
  fi
}

# standin COMMAND...: runs it on the stand-in library rather than the hardware one.
standin() { LD_LIBRARY_PATH=/opt/lorvan/standin "$@"; }

has_line() { printf '%s\n' "$OUT" | grep -qxF -- "$1"; }
count_lines() { printf '%s\n' "$OUT" | grep -cxF -- "$1"; }
err_has() { printf '%s\n' "$ERR" | grep -qF -- "$1"; }

# The PCI devices with this vendor and device id, in sysfs name order.
pci_devices() {
  for dev in /sys/bus/pci/devices/*; do
    [ "$(cat "$dev/vendor")" = "0x$1" ] && [ "$(cat "$dev/device")" = "0x$2" ] && echo "$dev"
  done
}

bind_to_uio() {
  for dev in $(pci_devices "$1" "$2"); do
    bdf=${dev##*/}
    [ -e "$dev/driver" ] && echo "$bdf" > "$dev/driver/unbind"
    echo uio_pci_generic > "$dev/driver_override"
    echo "$bdf" > /sys/bus/pci/drivers_probe
    if [ ! -e "$dev/uio" ]; then
      RAN=""
      fail "binding $bdf to uio_pci_generic"
    fi
  done
}

# io_base VENDOR DEVICE [N]: start of the first I/O-port BAR (flag 100h in
# sysfs "resource") of the Nth such device (default 1), in upper-case hex
# without prefix.
io_base() {
  dev=$(pci_devices "$1" "$2" | sed -n "${3:-1}p")
  while read -r start end flags; do
    if [ $((flags & 0x100)) -ne 0 ]; then
      printf '%X\n' $((start))
      return
    fi
  done < "$dev/resource"
}

uio_node() {
  dev=$(pci_devices "$1" "$2" | head -n 1)
  echo "/dev/$(ls "$dev/uio")"
}

config_file() {
  echo "$(pci_devices "$1" "$2" | head -n 1)/config"
}

# The byte at OFFSET of a PCI device's config space, in hex.
config_byte() { hexdump -s "$2" -n 1 -e '1/1 "%02X"' "$1"; }

# Interrupts the kernel has taken on a PCI device's line, all CPUs together.
irq_count() {
  irq=$(cat "$1/irq")
  grep "^ *$irq:" /proc/interrupts | awk '{ n = 0; for (i = 2; i <= NF && $i ~ /^[0-9]+$/; i++) n += $i; print n }'
}

hex_add() { printf '%X\n' $((0x$1 + 0x$2)); }

# Ends the run: the summary line the host requires, then the verdict to QEMU.
finish() {
  echo "VMTEST END $PASSED passed, $FAILED failed"
  verdict=1
  if [ "$FAILED" -eq 0 ]; then verdict=0; fi
  # A vm-exit armed before the kernel was locked down (lab-checks.sh) has
  # the port; a new one could not get it.
  if [ -p /tmp/vm-exit.fifo ]; then
    echo "$verdict" > /tmp/vm-exit.fifo
    sleep 5
  fi
  vm-exit "$verdict"
  # Only without isa-debug-exit: the host sees no exit status and fails.
  poweroff -f
}
