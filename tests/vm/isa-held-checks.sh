# ISA lines on ports that the kernel holds: a member's program must never
# get them through lorvan-run. Sourced by privilege-checks.sh (its launcher,
# as_member and group); leaves /etc/lorvan/cards.conf as it found it.
#
# The attack is an injection into a root login on a serial line: with a
# UART's ports granted, a member's program puts the UART into loopback and
# writes bytes, which the kernel's serial driver then reads as typed on that
# line. The rig's console is ttyS0 (COM1, 3F8h), so the attack uses COM2
# (ttyS1, 2F8h, QEMU's second -serial, whose other end goes nowhere): the
# same 16550 and the same driver, without scrambling the rig's log.

cp /etc/lorvan/cards.conf /tmp/privilege-cards.conf
use_conf() { printf '%s\n' "$@" > /etc/lorvan/cards.conf; chmod 0644 /etc/lorvan/cards.conf; }

# What a member can read of who holds the legacy ports, for the record.
for dev in /sys/bus/pnp/devices/*; do
  [ -e "$dev/resources" ] || continue
  driver=$(readlink "$dev/driver" 2>/dev/null); driver=${driver##*/}
  echo "VMTEST NOTE pnp ${dev##*/} $(cat "$dev/id" | tr '\n' ' ')driver=${driver:-none}: $(as_member cat "$dev/resources" 2>&1 | tr '\n' ';')"
done
for tty in /sys/class/tty/ttyS*; do
  echo "VMTEST NOTE ${tty##*/}: port $(as_member cat "$tty/port" 2>&1) type $(as_member cat "$tty/type" 2>&1) ($(ls -l "$tty/port" "$tty/type" | cut -c1-10 | tr '\n' ' '))"
done
echo "VMTEST NOTE /proc/ioports as a member: $(as_member head -n 3 /proc/ioports | tr '\n' ';')"
# The facts lorvan-run's refusal rests on, as a member reads them: COM2 is a
# PNP device with its ports; a serial line with a UART has a non-zero type,
# one the kernel set up where none answered (ttyS3, 2E8h) has type 0; and
# /proc/ioports hides every address.
check "sysfs: a member reads COM2's PNP ports, ttyS1 as a UART at 2F8h, ttyS3 as none; /proc/ioports hides its addresses" \
  'as_member cat /sys/bus/pnp/devices/*/resources | grep -qx "io 0x2f8-0x2ff" &&
   [ "$(as_member cat /sys/class/tty/ttyS1/port)" = 0x2F8 ] && [ "$(as_member cat /sys/class/tty/ttyS1/type)" != 0 ] &&
   [ "$(as_member cat /sys/class/tty/ttyS3/type)" = 0 ] &&
   ! as_member cat /proc/ioports | grep -v "^ *0000-0000 : " | grep -q .'

# --- a member's bytes through COM2 reach no root reader -------------------
# The 16550's registers, relative to its base: 0 THR, 4 MCR (10h loopback,
# with OUT2, RTS and DTR as the kernel leaves them: 0Bh).
inject() { # inject TEXT: the port commands that put TEXT through the loopback
  commands="0+4<1B"
  for byte in $(printf '%s' "$1" | od -An -tx1 | tr a-f A-F); do commands="$commands 0+0<$byte"; done
  echo "$commands 0+4<0B"
}
# A root login's view of the line: raw, no echo (an echo would loop back).
read_com2() {
  rm -f /tmp/com2.got
  sh -c 'stty raw -echo -ixon && exec cat' </dev/ttyS1 >/tmp/com2.got 2>&1 &
  com2_reader=$!
  sleep 1
}
com2_received() {
  sleep 1
  kill $com2_reader 2>/dev/null
  wait $com2_reader 2>/dev/null
  cat /tmp/com2.got 2>/dev/null
}

use_conf "isa 2f8 8 id=2f8"
read_com2
run cardbench-cli $(inject ROOT-TYPED)
got=$(com2_received)
echo "VMTEST NOTE root's injection: COM2's reader got '$got'"
check "COM2: root's bytes through the UART's loopback reach the root reader on ttyS1 (the control)" \
  '[ "$RC" -eq 0 ] && [ "$got" = ROOT-TYPED ]'

read_com2
run as_member "$launcher" cardbench-cli --cards $(inject MEMBER-TYPED)
got=$(com2_received)
echo "VMTEST NOTE a member's injection: COM2's reader got '$got'"
check "COM2: a member's bytes through lorvan-run never reach the root reader on ttyS1" \
  '[ -z "$got" ]'
check "COM2: lorvan-run names the line once, the program gets status 3" \
  '[ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: ")" -eq 1 ] &&
   err_has "lorvan-run: card 0 (isa 2f8 8) " && has_line "0: error 3 in QueryCardBase."'

# --- the PC's fixed ports (RTC/CMOS), and a device whose driver is not loaded
# 70h selects a CMOS register (and masks NMI with bit 7), 71h reads it. The
# parallel port at 378h is a PNP device that no driver has taken (parport_pc
# is not loaded), as on a machine whose drivers bind later.
use_conf "isa 300 20 id=300" "isa 70 2" "pci 10ec:8139" "isa 378 8"
run as_member "$launcher" cardbench-cli --cards '1+0<00' '1+1>00'
check "RTC/CMOS: isa 70 2 is refused, named once, status 3" \
  'has_line "1: error 3 in QueryCardBase." && has_line "1+1>FF" &&
   [ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: card 1 ")" -eq 1 ] &&
   err_has "lorvan-run: card 1 (isa 70 2) overlaps the RTC and CMOS"'
check "PNP: the parallel port no driver holds yet is refused, named once, status 3" \
  'has_line "3: error 3 in QueryCardBase." && [ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: card 3 ")" -eq 1 ] &&
   err_has "lorvan-run: card 3 (isa 378 8) overlaps the PNP device " && err_has "PNP0400, no driver yet"'
survey=$OUT
run as_member "$launcher" cardbench-cli '0+0>00' '0+1F>00' '2+0>00'
check "free ports: 300h-31Fh and the PCI card are granted; lorvan-run names only the two refused lines" \
  '[ "$RC" -eq 0 ] && printf "%s\n" "$survey" | grep -qx "0: 300 @ 300" &&
   printf "%s\n" "$survey" | grep -qx "2: 10EC8139 @ $rtl" &&
   has_line "0+0>FF" && has_line "0+1F>FF" && has_line "2+0>52" &&
   [ "$(printf "%s\n" "$ERR" | grep -c .)" -eq 2 ] && ! printf "%s\n" "$ERR" | grep -qv "^lorvan-run: card [13] "'

# --- root's view: lorvan-udev-rules --check --------------------------------
# 600h is the ACPI power-management block of QEMU's PC: only /proc/ioports
# shows it, so it is root's check that names it.
printf 'isa 300 20\nisa 3f8 8\nisa 600 8\n' > /tmp/held.conf
run lorvan-udev-rules --check -c /tmp/held.conf
check "udev rules --check: root is told which lines lie on held ports, by holder; the free 300h is not named" \
  '[ "$RC" -eq 1 ] && [ "$(printf "%s\n" "$OUT" | grep -c .)" -eq 2 ] &&
   has_line "/tmp/held.conf line 2: card 1 (3F8h-3FFh) overlaps 3F8h-3FFh serial" &&
   printf "%s\n" "$OUT" | grep -q "^/tmp/held.conf line 3: card 2 (600h-607h) overlaps 600h-603h ACPI PM1a_EVT_BLK"'
run as_member lorvan-udev-rules --check -c /tmp/held.conf
check "udev rules --check: a member, who reads /proc/ioports as 0000-0000, is told to run it as root (status 2)" \
  '[ "$RC" -eq 2 ] && [ -z "$OUT" ] && err_has "run --check as root"'

# --- ports only /proc/ioports shows held: root's record ---------------------
# QEMU's ACPI block (PM1a_EVT_BLK at 600h, PM1a_CNT_BLK at 604h: writing
# SLP_EN there powers the machine off) and fw_cfg at 510h are in no sysfs file
# a member can read. lorvan-run learns of them only from root's record.
echo "VMTEST NOTE /proc/ioports as root, 500h-6FFh: $(grep -E '^ *0[56][0-9a-f]{2}-' /proc/ioports | tr '\n' ';')"
cp -p /etc/lorvan/held-ports /tmp/held-ports.saved
header='# lorvan-udev-rules --check: the ports /proc/ioports showed held'
use_conf "isa 300 20 id=300" "isa 600 8" "isa 510 2"
run cardbench-cli '1+4>0000' '2+1>00'
acpi_cnt=$(printf '%s\n' "$OUT" | sed -n 's/^1+4>\([0-9A-F]*\)$/\1/p')
echo "VMTEST NOTE root reads ACPI's PM1a_CNT at 604h: '$acpi_cnt'; fw_cfg's data port 511h: $(printf '%s\n' "$OUT" | grep '^2+1>')"
# How lorvan-run went before root's record: the PC's fixed ports and sysfs
# only, which is what a record naming nothing leaves it.
printf '%s\n' "$header" > /etc/lorvan/held-ports
run as_member "$launcher" cardbench-cli --cards '1+4>0000'
check "ACPI: without 600h in root's record, a member's isa 600 8 is granted and reads ACPI's PM1a_CNT (the attack works)" \
  '[ -n "$acpi_cnt" ] && [ "$acpi_cnt" != FFFF ] && has_line "1: 0 @ 600" && has_line "1+4>$acpi_cnt" && [ -z "$ERR" ]'
run lorvan-udev-rules --check
check "ACPI: root's --check records 600h and 510h in a root-owned 0644 held-ports, names the two lines, status 1" \
  '[ "$RC" -eq 1 ] && [ "$(stat -c "%u %a" /etc/lorvan/held-ports)" = "0 644" ] &&
   [ "$(head -n 1 /etc/lorvan/held-ports)" = "$header" ] && grep -qx "0600-0603 ACPI PM1a_EVT_BLK" /etc/lorvan/held-ports &&
   grep -q "^0510-05" /etc/lorvan/held-ports && [ "$(printf "%s\n" "$OUT" | grep -c .)" -eq 2 ] &&
   ! grep -q "^03[01]" /etc/lorvan/held-ports'
sed 's/^/VMTEST |   /' /etc/lorvan/held-ports
run as_member "$launcher" cardbench-cli --cards '0+0>00' '1+4>0000' '2+1>00'
check "ACPI: after root's check, isa 600 8 and isa 510 2 are refused, each named once with the holder, status 3; 300h is granted" \
  'has_line "0: 300 @ 300" && has_line "1: error 3 in QueryCardBase." && has_line "2: error 3 in QueryCardBase." &&
   has_line "1+4>FFFF" && has_line "2+1>FF" && [ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: ")" -eq 2 ] &&
   err_has "lorvan-run: card 1 (isa 600 8) overlaps ACPI PM1a_EVT_BLK (in /etc/lorvan/held-ports) at 600h-603h: its ports are not granted" &&
   [ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: card 2 (isa 510 2) overlaps .* (in /etc/lorvan/held-ports) at 510h-")" -eq 1 ]'
# The record is only root's word: one that a member owns or the group may
# write, or none at all, leaves no isa line granted (PCI lines go by sysfs).
use_conf "isa 300 20 id=300" "pci 10ec:8139"
for spoil in "chown 1000:is owned by uid 1000, not root" "chmod 0664:is writable by group or others" \
             "rm:cannot read /etc/lorvan/held-ports: No such file or directory"; do
  rm -f /etc/lorvan/held-ports
  printf '%s\n' "$header" > /etc/lorvan/held-ports; chmod 0644 /etc/lorvan/held-ports # a record naming nothing
  ${spoil%%:*} /etc/lorvan/held-ports
  why=${spoil#*:}
  run as_member "$launcher" cardbench-cli --cards '0+0>00' '1+0>00'
  check "record spoiled (${spoil%%:*}): the isa line is refused, named once with why and what to run; the PCI card is granted" \
    'has_line "0: error 3 in QueryCardBase." && has_line "0+0>FF" && has_line "1: 10EC8139 @ $rtl" && has_line "1+0>52" &&
     [ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: ")" -eq 1 ] &&
     err_has "lorvan-run: card 0 (isa 300 20) is not granted: " && err_has "$why" &&
     err_has "(root records which ports the kernel holds with: sudo lorvan-udev-rules --check)"'
done
printf '%s\n' "$ERR" | sed 's/^/VMTEST |   /'
rm -f /etc/lorvan/held-ports
cp -p /tmp/held-ports.saved /etc/lorvan/held-ports

cp /tmp/privilege-cards.conf /etc/lorvan/cards.conf
