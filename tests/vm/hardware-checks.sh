# The hardware libLORVAN against QEMU's emulated cards, through the programs
# users run: cardbench-cli for the survey and the port commands, lorvan-waits
# for interrupt waits (it prints the reports as the window writes them).
# Sourced by checks.sh; the cards are already bound to uio_pci_generic.

. /lib/vmtest/cards.sh

# --- the survey ---------------------------------------------------------------
expect "survey: every card with its id and I/O base, in the file's order" "11 cards detected
0: 10EC8139 @ $rtl
1: 8029 @ $ne2k
2: 1B360002 @ $uart
3: 3F8 @ 3F8
4: 1B360005 @ $testdev
5: error 9 in QueryCardID.
6: error 4 in QueryCardBase.
7: error 10 in QueryCardID.
8: 10222000 @ $pcnet1
9: 10222000 @ $pcnet2
A: error 4 in QueryCardBase." cardbench-cli --cards
check "survey: the broken line is named on standard error with its line number" \
  'err_has "/etc/lorvan/cards.conf line $broken_line:"'

run env LORVAN_CARDS_CONF=/etc/lorvan/missing.conf cardbench-cli --cards
check "survey: a missing file gives no cards and a one-line hint naming it" \
  '[ "$OUT" = "0 cards detected" -a "$(printf "%s\n" "$ERR" | grep -c .)" -eq 1 ] && err_has /etc/lorvan/missing.conf'

# --- port reads and writes -------------------------------------------------
# rtl8139: a reset (10h to 37h) brings back the MAC at 0-5; 08h-0Fh (the
# multicast filter) read back what is written, at any width.
expect "ports: rtl8139 MAC at 8, 16 and 32 bits after a reset" "0+37<10
0+0>52
0+5>56
0+0>5452
0+4>5634
0+0>12005452" cardbench-cli '0+37<10' '0+0>00' '0+5>00' '0+0>0000' '0+4>0000' '0+0>00000000'

run cardbench-cli '0+40>00000000'
version=0x${OUT#*>}
check "ports: rtl8139 version bits at 40h read 74800000h" \
  '[ "$RC" -eq 0 -a $((version & 0x7CC00000)) -eq $((0x74800000)) ]'

abs8=$(hex_add "$rtl" 8)
absC=$(hex_add "$rtl" C)
expect "ports: relative and absolute writes read back at 8, 16 and 32 bits" "0+8<A5C35A3C
0+8>3C
0+9>5A
0+A>A5C3
$abs8>A5C35A3C
$absC<CAFEF00D
0+C>CAFEF00D
0+E<BEEF
$absC>BEEFF00D
$absC<77
0+C>77" cardbench-cli '0+8<A5C35A3C' '0+8>00' '0+9>00' '0+A>0000' "$abs8>00000000" \
  "$absC<CAFEF00D" '0+C>00000000' '0+E<BEEF' "$absC>00000000" "$absC<77" '0+C>00'

expect "ports: ne2k_pci page-1 registers read back" "1+0<61
1+1<11
1+6<66
1+1>11
1+6>66
1+0<21
1+0>21" cardbench-cli '1+0<61' '1+1<11' '1+6<66' '1+1>00' '1+6>00' '1+0<21' '1+0>00'

expect "ports: 16550 scratch register reads back" "2+3<03
2+7<5A
2+7>5A
2+7<A5
2+7>A5" cardbench-cli '2+3<03' '2+7<5A' '2+7>00' '2+7<A5' '2+7>00'

expect "ports: relative access beyond a card's range reads all ones" "0+100>FF
0+100>FFFF
2+8>FF
2+6>FFFFFFFF
4+100>FF" cardbench-cli '0+100>00' '0+100>0000' '2+8>00' '2+6>00000000' '4+100>00'

# COM1 belongs to the kernel console: only its scratch register is touched.
expect "ports: ISA COM1 by base, scratch register at 3FFh, relative and absolute" "3+7<3C
3+7>3C
3FF<C3
3+7>C3
3FF>C3" cardbench-cli '3+7<3C' '3+7>00' '3FF<C3' '3+7>00' '3FF>00'

# --- interrupt waits --------------------------------------------------------
# The commands that make each card interrupt are in cards.sh.

run lorvan-waits --rounds 2 --wait 0 --wait 0 --wait-data 0 $rtl_timer
check "waits: three on one card all released by one interrupt, then again by a second" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQ got 0")" -eq 4 -a "$(count_lines "WaitForIRQData got 0")" -eq 2 ]'
check "waits: data bytes are the values of rtl8139's 08h, 09h and 5Eh" \
  '[ "$(count_lines " 3C C3 20")" -eq 2 ]'

run lorvan-waits --wait-data 1 --wait 1 $ne2k_dma
check "waits: ne2k_pci remote-DMA interrupt with its status byte as data" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQ got 0")" -eq 1 ] && has_line " 40 00 00"'

run lorvan-waits --rounds 2 --wait 0 --wait-data 2 --wait-data 2 $rtl_timer $uart_thre
check "waits: two cards at once, each released by its own interrupt, twice" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQ got 0")" -eq 2 -a "$(count_lines "WaitForIRQData got 0")" -eq 4 ]'
check "waits: pci-serial data bytes are IIR, LSR and the scratch value" \
  '[ "$(count_lines " 02 60 5A")" -eq 4 ]'

# Two threads waiting on the UART (one reads /dev/uioN, one sleeps on a
# futex) are cancelled. The library holds the cancellation off until their
# wait returns: a thread ended inside it would leave its subscription on a
# dead stack and the card's flock held. The interrupt releases both with 0,
# and they end cancelled right after. Then the card is served as before: the
# same program's next wait, another program's wait (it must get the flock),
# and the first program's wait again.
other="{ cardbench-cli --timeout 10 --wait 2 $(printf "'%s' " $uart_thre); echo \"exit \$?\"; } 2>&1 |
  sed 's/^/another program: /'"
run lorvan-waits --timeout 40 --cancelled 2 --cancelled 2 --rounds 2 --between-rounds "$other" --wait 2 $uart_thre
check "cancelled waits: still blocked in the driver after pthread_cancel, then released with 0 and ended cancelled" \
  'has_line "cancelled waits still blocked in the driver: 2 of 2" &&
   [ "$(count_lines "cancelled wait: WaitForIRQ got 0; the thread ended cancelled")" -eq 2 ]'
check "cancelled waits: the card is served after them, in the same program and in another one" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQ got 0")" -eq 2 ] &&
   has_line "another program: WaitForIRQ got 0" && has_line "another program: exit 0"'

# Waits that cannot be served end at once with their status.
for case in "3 5 an ISA card has no interrupt" \
            "4 5 pci-testdev has no interrupt line" \
            "8 8 pcnet is not bound to uio_pci_generic" \
            "5 9 an entry that matches nothing" \
            "7 10 a line that does not parse" \
            "A 4 an entry that names a memory BAR" \
            "B 1 no such card"; do
  set -- $case
  card=$1 status=$2
  shift 2
  run lorvan-waits --timeout 5 --wait "$card" --wait-data "$card"
  check "waits: status $status at once: $*" \
  '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got $status" && has_line "WaitForIRQData got $status"'
done

# --- privileges ---------------------------------------------------------------
as_user() { /opt/util-linux/setpriv --reuid=1000 --regid=1000 --clear-groups --inh-caps=-all "$@"; }
as_rawio_user() {
  /opt/util-linux/setpriv --reuid=1000 --regid=1000 --clear-groups \
    --inh-caps=-all,+sys_rawio --ambient-caps=-all,+sys_rawio "$@"
}

run as_user cardbench-cli --cards '0+0>00'
check "privileges: without CAP_SYS_RAWIO the bases give status 3, ids still show" \
  'has_line "0: error 3 in QueryCardBase." && has_line "3: error 3 in QueryCardBase." && has_line "0+0>FF"'
check "privileges: without CAP_SYS_RAWIO one message names the capability" \
  '[ "$(printf "%s\n" "$ERR" | grep -c CAP_SYS_RAWIO)" -eq 1 ]'
run as_user cardbench-cli --cards
check "privileges: the card list alone also says how to get port access" \
  'has_line "0: error 3 in QueryCardBase." && [ "$(printf "%s\n" "$ERR" | grep -c "through lorvan-run")" -eq 1 ]'

expect "privileges: CAP_SYS_RAWIO alone is enough for port I/O" "0+0>52
3+7<99
3+7>99" as_rawio_user cardbench-cli '0+0>00' '3+7<99' '3+7>00'

run as_rawio_user lorvan-waits --timeout 5 --wait 2
check "privileges: a root-only /dev/uioN gives waits status 7" '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 7"'

# What the shipped udev rule does: the card's UIO node and config file to the
# operator's group (here simply to the user).
chown 1000 "$(uio_node 1b36 0002)" "$(config_file 1b36 0002)"
run as_rawio_user lorvan-waits --wait-data 2 $uart_thre
check "privileges: with the card's UIO files, a CAP_SYS_RAWIO user waits for real" \
  '[ "$RC" -eq 0 ] && has_line " 02 60 5A"'
chown 0 "$(uio_node 1b36 0002)" "$(config_file 1b36 0002)"

# --- an interrupt the configuration does not acknowledge -------------------
# Without ack= the UART keeps asserting its line after the interrupt. The
# kernel masks the line at the interrupt and the library leaves it masked
# with no wait pending. The next wait finds the card still asserting after
# the acknowledgement (there is none): rather than unmask it into an endless
# stream of interrupts, it returns 15 at once and says why, once.
cat > /etc/lorvan/no-ack.conf <<'CONF'
pci 10ec:8139
pci 10ec:8029
pci 1b36:0002 data=05
CONF
uart_dev=$(pci_devices 1b36 0002)
run env LORVAN_CARDS_CONF=/etc/lorvan/no-ack.conf lorvan-waits --wait 2 $uart_thre
check "storm: an unacknowledged interrupt ends the wait" '[ "$RC" -eq 0 ] && has_line "WaitForIRQ got 0"'
run env LORVAN_CARDS_CONF=/etc/lorvan/no-ack.conf lorvan-waits --wait 2 --wait-data 2
check "storm: the next waits return 15 at once, and the card is named once on standard error" \
  '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 15" && has_line "WaitForIRQData got 15" &&
   [ "$(printf "%s\n" "$ERR" | grep -c "still asserts its interrupt after the acknowledgement")" -eq 1 ]'
check "storm: the still-asserting card's line is left masked" \
  '[ $((0x$(config_byte "$uart_dev/config" 5) & 0x04)) -ne 0 ]'
# Acknowledged by hand, the card is served again: the wait opens its line.
# (Under QEMU 7.2, unmasking a line the card still asserts delivers nothing,
# and the card dropping it afterwards sets off a stream of unhandled
# interrupts until the kernel disables the line: see docs/linux-cards.md.)
cardbench-cli '2+2>00' '2+1<00' >/dev/null 2>&1 </dev/null
run env LORVAN_CARDS_CONF=/etc/lorvan/no-ack.conf lorvan-waits --wait 2 $uart_thre
check "storm: once acknowledged, the card is served again" '[ "$RC" -eq 0 ] && has_line "WaitForIRQ got 0"'
cardbench-cli '2+2>00' '2+1<00' >/dev/null 2>&1 </dev/null

# --- an interrupt while no program waits -------------------------------------
# With no wait pending the card's line is masked (by the kernel at the
# interrupt, or left so after the last wait) and the card holds its
# interrupt. The next wait acknowledges it (ack= of the default cards.conf)
# and is not released by it, as it came before the wait; then it opens the
# line for the next one.
cardbench-cli '2+3<03' '2+1<02' >/dev/null 2>&1 </dev/null
sleep 0.2
asserted_before=$(( 0x$(config_byte "$uart_dev/config" 6) & 0x08 ))
run lorvan-waits --timeout 2 --wait 2
check "no wait pending: the next wait acknowledges the interrupt that came before it and is not released by it" \
  '[ "$asserted_before" -ne 0 ] && [ "$RC" -eq 3 ] && [ $((0x$(config_byte "$uart_dev/config" 6) & 0x08)) -eq 0 ]'
run lorvan-waits --timeout 10 --wait 2 $uart_thre
check "no wait pending: the wait after it is served" '[ "$RC" -eq 0 ] && has_line "WaitForIRQ got 0"'

# --- cardbench-cli's own waits ------------------------------------------------
# rtl8139's timer set to about 1 s (0x2000000 ticks of 33 MHz) gives the
# program ample time to have its waits pending before the interrupt.
rtl_slow_timer="0+8<C33C 0+3E<FFFF 0+54<02000000 0+3C<4000 0+48<00000000"
if cardbench-cli --help | grep -q -e '--wait-data'; then
  # As an operator does it: the waits first, and the commands that raise the
  # interrupts once the waits are pending in the library. ne2k_pci's remote
  # DMA interrupts at once, so its commands come through standard input a
  # second after the start rather than as arguments.
  RAN="cardbench-cli --timeout 20 --wait 0 --wait-data 0 --wait 1 - (after 1 s: $rtl_slow_timer $ne2k_dma)"
  { sleep 1; printf '%s\n' $rtl_slow_timer $ne2k_dma; } |
    cardbench-cli --timeout 20 --wait 0 --wait-data 0 --wait 1 - >/tmp/out 2>/tmp/err
  RC=$?
  OUT=$(cat /tmp/out)
  ERR=$(cat /tmp/err)
  check "cardbench-cli: waits on two cards, each released by its interrupt, with data" \
    '[ "$RC" -eq 0 ] && has_line "WaitForIRQ got 0" && has_line "WaitForIRQData got 0" && has_line " 3C C3 20"'
  run cardbench-cli --timeout 5 --wait 3
  check "cardbench-cli: a wait on the ISA card reports status 5 and exits 1" \
    '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 5"'
else
  echo "VMTEST NOTE cardbench-cli has no --wait yet: its own wait checks did not run"
fi

# --- the contract both libraries keep ------------------------------------
# The same test program against the hardware library on the guest's cards,
# against it without privileges, and against the stand-in.
run contract_tests_hardware --gtest_brief=1
check "contract: the hardware library on the guest's cards" '[ "$RC" -eq 0 ]'
run as_user contract_tests_hardware --gtest_brief=1
check "contract: the hardware library without privileges" '[ "$RC" -eq 0 ]'
run standin contract_tests_hardware --gtest_brief=1
check "contract: the stand-in" '[ "$RC" -eq 0 ]'

# --- lorvan-run's helper, as the library takes it -------------------------
# Through lorvan-run as a member of the bench group (privilege-setup.sh),
# with the cards the group is given.
. /lib/vmtest/privilege-setup.sh
cp /etc/lorvan/cards.conf /tmp/helper-all-cards.conf
cat > /etc/lorvan/cards.conf <<'CONF'
pci 10ec:8139 data=08,09,5e ack=w32:54=0,w16:3c=0,w16:3e=4000
pci 10ec:8029 id=8029 data=07 ack=w8:07=40
pci 1b36:0002 data=02,05,07 ack=r8:02,w8:01=0
CONF
chmod 0644 /etc/lorvan/cards.conf

# A program started by the program, before its first wait and after one,
# holds neither the helper's socket nor its variable; the program holds the
# socket (so the count can show one).
run as_member "$launcher" lorvan-waits --before 'sh /lib/vmtest/helper-probe.sh before' \
  --rounds 2 --between-rounds 'sh /lib/vmtest/helper-probe.sh after' --wait 0 $rtl_timer
check "helper: a child of the program has no helper descriptor and no LORVAN_INTX_HELPER, before and after a wait" \
  '[ "$RC" -eq 0 ] && has_line "before: program sockets 1, child sockets 0, variable unset" &&
   has_line "after: program sockets 1, child sockets 0, variable unset"'

# ne2k_pci taken from uio_pci_generic to no driver while the program runs:
# the helper, asked directly as a member's program could, refuses to touch
# the card's command register, and the program's next wait says the card is
# not bound (8). Root unbinds it when the program asks, between two rounds.
ne2k_dev=$(pci_devices 10ec 8029 | head -n 1)
ne2k_address=${ne2k_dev##*/}
mkdir -p /tmp/handshake && chmod 0777 /tmp/handshake && rm -f /tmp/handshake/*
( for i in $(seq 300); do [ -e /tmp/handshake/unbind ] && break; sleep 0.1; done
  echo "$ne2k_address" > "$ne2k_dev/driver/unbind"
  echo > "$ne2k_dev/driver_override"
  touch /tmp/handshake/unbound ) &
unbinder=$!
run as_member "$launcher" lorvan-waits --timeout 30 --rounds 2 --ask-helper "$ne2k_address" \
  --between-rounds 'touch /tmp/handshake/unbind; while [ ! -e /tmp/handshake/unbound ]; do sleep 0.1; done' \
  --wait-data 1 $ne2k_dma
wait $unbinder
check "helper: a device rebound from uio_pci_generic to no driver: the helper refuses (4), the wait returns 8" \
  'has_line "round 1: the helper answered 1" && has_line "round 2: the helper answered 4" &&
   has_line "WaitForIRQData got 0" && has_line "WaitForIRQData got 8"'
bind_to_uio 10ec 8029
cardbench-cli '1+7<FF' >/dev/null 2>&1 </dev/null # the second round's interrupt, acknowledged by hand

# The helper ended (a member may end it: it runs as the member): the line
# cannot be re-enabled. Every wait says so with 16, the card keeps its open
# node and config file, and the cause is named once.
run as_member "$launcher" lorvan-waits --before 'sh /lib/vmtest/helper-probe.sh --kill-helper' \
  --repeat-at-once 200 --wait 0
opened=$(printf "%s\n" "$OUT" | sed -n 's/^open descriptors: \([0-9]*\) after the first wait, \([0-9]*\) after the last$/\1 \2/p')
check "helper: 200 waits on a card whose line cannot be re-enabled return 16, leave the descriptor count flat, one message" \
  'printf "%s\n" "$OUT" | grep -qx "helper [0-9]* ended" && has_line "200 waits on card 0 returned 16" &&
   [ -n "$opened" ] && [ "${opened% *}" = "${opened#* }" ] &&
   [ "$(printf "%s\n" "$ERR" | grep -c "lorvan-run.s helper has ended")" -eq 1 ]'

cp /tmp/helper-all-cards.conf /etc/lorvan/cards.conf
