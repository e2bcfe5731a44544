# What a lab machine brings and a single program on an idle emulator does
# not: a CPU load while cardbench-cli starts its waits, two programs on one
# card, a device the driver did not take or that no driver holds, a missing
# /dev/uioN, a card unbound and bound again under a running program, a
# kernel locked down. Sourced by /init in a boot of its own
# (lorvan.mode=lab), after cards.sh; none of it leaves a card asserting
# across a re-enable (see README.md here).

# --- docs/cli.md's wait examples, 100 runs each under a CPU load -----------
# Each run has its waits pending in the driver before its first command, or
# the interrupt that command raises is lost and the run times out.
start_load() { LOAD=; for i in 1 2; do (while :; do :; done) & LOAD="$LOAD $!"; done; }
stop_load() { kill $LOAD; wait $LOAD 2>/dev/null; }

# runs_ending LAST-LINE COMMAND...: of 100 runs, how many exit 0 with that last line.
runs_ending() {
  last=$1
  shift
  good=0
  for i in $(seq 100); do
    if "$@" </dev/null >/tmp/run.out 2>/tmp/run.err && [ "$(tail -n 1 /tmp/run.out)" = "$last" ]; then
      good=$((good + 1))
    fi
  done
  echo "$good"
}

began=$(date +%s)
start_load
plain=$(runs_ending "WaitForIRQ got 0" standin cardbench-cli --timeout 5 --wait 0 '0+1F<01')
data=$(runs_ending " AA BB CC" standin cardbench-cli --timeout 5 --wait-data 1 '1+1C<01CCBBAA')
hardware=$(runs_ending " 02 60 5A" cardbench-cli --timeout 5 --wait-data 2 $uart_thre)
stop_load
echo "VMTEST NOTE README wait examples under load, of 100 runs each: stand-in --wait $plain," \
     "stand-in --wait-data $data, hardware --wait-data $hardware ($(( $(date +%s) - began )) s)"
RAN=
check "README examples: the stand-in's --wait 0 '0+1F<01', 100 of 100 under load" '[ "$plain" -eq 100 ]'
check "README examples: the stand-in's --wait-data 1 '1+1C<01CCBBAA', 100 of 100 under load" '[ "$data" -eq 100 ]'
check "README examples: the UART's --wait-data 2 with its raising commands, 100 of 100 under load" \
  '[ "$hardware" -eq 100 ]'

# --- one owner per card -----------------------------------------------------
# A program with a wait pending owns the card; another program's waits on it
# return 14 at once. The owner's commands come through standard input well
# after both have started.
{ sleep 3; printf '%s\n' $uart_thre; } | cardbench-cli --timeout 20 --wait-data 2 - >/tmp/owner.out 2>/tmp/owner.err &
owner=$!
sleep 1
run lorvan-waits --timeout 5 --wait 2 --wait-data 2
check "one owner: while a program waits on a card, another program's waits return 14 at once" \
  '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 14" && has_line "WaitForIRQData got 14"'
wait $owner
RC=$?
RAN="cardbench-cli --timeout 20 --wait-data 2 - (after 3 s: $uart_thre)"
OUT=$(cat /tmp/owner.out)
ERR=$(cat /tmp/owner.err)
check "one owner: the owner's wait is served with its data" '[ "$RC" -eq 0 ] && has_line " 02 60 5A"'

# A program whose waits are over holds nothing, and only reads its own count:
# the interrupt is acknowledged once, by the owner, so its data are right
# (IIR 02 read before the acknowledgement clears it).
lorvan-waits --linger 4000 --wait 2 $uart_thre >/tmp/idle.out 2>/tmp/idle.err &
idle=$!
sleep 2
run cardbench-cli --timeout 10 --wait-data 2 $uart_thre
check "one owner: a program with no wait pending does not stand in the way" \
  '[ "$RC" -eq 0 ] && has_line " 02 60 5A"'
wait $idle
idle_rc=$?
check "one owner: the idle program was served before, and named no failure of the card after" \
  '[ "$idle_rc" -eq 0 ] && grep -qxF "WaitForIRQ got 0" /tmp/idle.out && ! grep -q "card 2" /tmp/idle.err'

# --- a device the driver did not take --------------------------------------
# uio_pci_generic refuses a device whose line has no PCI 2.3 INTx masking.
# QEMU's devices all have it, so the state such a refusal leaves is set by
# hand: the driver named in driver_override (no probe follows), none bound.
pcnet_dev=$(pci_devices 1022 2000 | head -n 1)
echo uio_pci_generic > "$pcnet_dev/driver_override"
run lorvan-waits --timeout 5 --wait 8
check "refused: a device named for uio_pci_generic that it did not bind gives 11 and says why" \
  '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 11" && err_has "INTx masking"'
echo > "$pcnet_dev/driver_override"

# Offered through new_id and refused, a device is left bound to no driver
# and named for none, with no trace; root then asks the device itself
# whether INTX_DISABLE sticks, and puts the command register back. QEMU's
# devices all have INTx masking, so here the answer is 8, and the register
# (config bytes 4-5) must read as before.
if [ -e "$pcnet_dev/driver" ]; then echo "${pcnet_dev##*/}" > "$pcnet_dev/driver/unbind"; fi
command_before=$(hexdump -s 4 -n 2 -e '2/1 "%02X"' "$pcnet_dev/config")
run lorvan-waits --timeout 5 --wait 8 --wait-data 8
command_after=$(hexdump -s 4 -n 2 -e '2/1 "%02X"' "$pcnet_dev/config")
RAN="$RAN (driver_override $(cat "$pcnet_dev/driver_override"), command register $command_before, then $command_after)"
check "unbound: a device no driver holds and none is named for, with INTx masking, gives 8 and is left as it was" \
  '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 8" && has_line "WaitForIRQData got 8" && ! err_has "INTx masking" \
   && [ ! -e "$pcnet_dev/driver" ] && [ "$(cat "$pcnet_dev/driver_override")" = "(null)" ] \
   && [ -n "$command_before" ] && [ "$command_after" = "$command_before" ]'

# --- a missing /dev/uioN ------------------------------------------------------
ne2k_node=$(uio_node 10ec 8029)
ne2k_numbers=$(cat "/sys/class/uio/${ne2k_node#/dev/}/dev")
rm "$ne2k_node"
run lorvan-waits --timeout 5 --wait 1
check "missing node: a bound card without its /dev/uioN gives 13 and names the node" \
  '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 13" && err_has "$ne2k_node"'
mknod "$ne2k_node" c "${ne2k_numbers%:*}" "${ne2k_numbers#*:}"

# --- a card unbound and bound again under a running program ----------------
# Between two rounds of one program the ne2k_pci is taken from
# uio_pci_generic (its node goes, and so does the program's open of it) and
# bound to it again: the second round is served through a fresh open of the
# node it has now.
ne2k_dev=$(pci_devices 10ec 8029)
rebind="echo ${ne2k_dev##*/} > $ne2k_dev/driver/unbind; echo ${ne2k_dev##*/} > /sys/bus/pci/drivers_probe"
run lorvan-waits --timeout 30 --rounds 2 --between-rounds "$rebind" --wait-data 1 $ne2k_dma
check "rebound: a card unbound and bound again is served again without a restart" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQData got 0")" -eq 2 -a "$(count_lines " 40 00 00")" -eq 2 ] && [ -e "$ne2k_dev/uio" ]'

# --- a card removed from the bus and brought back by a rescan --------------
# A wait pending when the ne2k_pci leaves the bus (sysfs remove) ends with 6.
# The rescan brings the card back at other I/O ports (here C100h becomes
# 1000h); bound to uio_pci_generic again, it is served by the same program's
# next wait, through the card's new node and with its data registers read at
# the new ports, and the move is named once on standard error.
( sleep 2; echo 1 > "$ne2k_dev/remove" ) &
remover=$!
rescan="echo 1 > /sys/bus/pci/rescan; echo uio_pci_generic > $ne2k_dev/driver_override;
  echo ${ne2k_dev##*/} > /sys/bus/pci/drivers_probe"
run lorvan-waits --timeout 30 --rounds 2 --between-rounds "$rescan" --commands-from-round 2 --wait-data 1 $ne2k_dma
wait $remover
check "removed: a wait pending when the card leaves the bus ends with 6" \
  '[ "$RC" -eq 1 ] && [ "$(count_lines "WaitForIRQData got 6")" -eq 1 ]'
check "rescanned: the card brought back at other ports is served again by the same program" \
  '[ "$(count_lines "WaitForIRQData got 0")" -eq 1 -a "$(count_lines " 40 00 00")" -eq 1 ] && [ -e "$ne2k_dev/uio" ] &&
   [ "$(printf "%s\n" "$ERR" | grep -c "card 1 (${ne2k_dev##*/}) is back at ports")" -eq 1 ]'

# --- kernel lockdown --------------------------------------------------------
# Last: lockdown can be raised at run time but never lowered. From then on
# ioperm() and config-space writes are refused to root too, so the guest's
# exit through isa-debug-exit is armed before.
mkdir -p /sys/kernel/security
mount -t securityfs securityfs /sys/kernel/security 2>/dev/null
if [ -w /sys/kernel/security/lockdown ]; then
  mkfifo /tmp/vm-exit.fifo
  vm-exit --armed /tmp/vm-exit.fifo &
  sleep 1
  echo integrity > /sys/kernel/security/lockdown
  run cardbench-cli --cards '0+0>00'
  check "lockdown: the card list shows 12, ports read all ones, and one message says why" \
    'has_line "0: error 12 in QueryCardBase." && has_line "0+0>FF" && [ "$(printf "%s\n" "$ERR" | grep -c "locked down")" -eq 1 ]'
  run lorvan-waits --timeout 5 --wait 2 --wait-data 0
  check "lockdown: waits return 12 at once" \
    '[ "$RC" -eq 1 ] && has_line "WaitForIRQ got 12" && has_line "WaitForIRQData got 12"'
else
  echo "VMTEST NOTE this kernel has no lockdown switch: the lockdown checks did not run"
fi
