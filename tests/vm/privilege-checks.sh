# The bench group's model, checked as an unprivileged member of it (uid
# 1000, group 1001) through lorvan-run: the configured cards' ports, their
# waits and nothing else; no capability in any running program. Sourced by
# checks.sh after the hardware checks; cards.sh has named the cards.

. /lib/vmtest/privilege-setup.sh

cp /etc/lorvan/cards.conf /tmp/all-cards.conf
cat > /etc/lorvan/cards.conf <<'CONF'
pci 10ec:8139 data=08,09,5e ack=w32:54=0,w16:3c=0,w16:3e=4000
pci 10ec:8029 id=8029 data=07 ack=w8:07=40
pci 1b36:0002 data=02,05,07 ack=r8:02,w8:01=0
isa 300 20 id=300
CONF
chmod 0644 /etc/lorvan/cards.conf
# As the set-up does after writing cards.conf: root records which ports the
# kernel holds, without which lorvan-run grants no isa line.
lorvan-udev-rules --check >/dev/null 2>&1
[ -f /etc/lorvan/held-ports ] || fail "root's lorvan-udev-rules --check wrote no /etc/lorvan/held-ports"

# --- ports ----------------------------------------------------------------
expect "lorvan-run: a member's survey shows the configured cards' bases" "4 cards detected
0: 10EC8139 @ $rtl
1: 8029 @ $ne2k
2: 1B360002 @ $uart
3: 300 @ 300" as_member "$launcher" cardbench-cli --cards

absC=$(hex_add "$rtl" C)
expect "lorvan-run: a member reads and writes the configured ports, relative and absolute, at every width" "0+37<10
0+0>52
0+4>5634
0+8<A5C35A3C
0+8>A5C35A3C
$absC<CAFEF00D
0+C>CAFEF00D
0+E>CAFE
2+3<03
2+7<5A
2+7>5A
3+7>FF
31F>FF" as_member "$launcher" cardbench-cli '0+37<10' '0+0>00' '0+4>0000' '0+8<A5C35A3C' '0+8>00000000' \
  "$absC<CAFEF00D" '0+C>00000000' '0+E>0000' '2+3<03' '2+7<5A' '2+7>00' '3+7>00' '31F>00'

run as_member "$launcher" cardbench-cli 'CF8>00000000' 'CF8<80000000' 'CFC>00000000' '80>00' '80<AA' \
  "$pcnet1>0000" "$pcnet1<1234" '3FF>0000' '0+0>00'
check "lorvan-run: 0CF8h, 0CFCh, 80h, an unconfigured card and a read past a card give all ones, no fault" \
  '[ "$RC" -eq 0 ] && has_line "CF8>FFFFFFFF" && has_line "CFC>FFFFFFFF" && has_line "80>FF" &&
   has_line "$pcnet1>FFFF" && has_line "3FF>FFFF" && has_line "0+0>52"'
check "lorvan-run: the refusal is said once on standard error" \
  '[ "$(printf "%s\n" "$ERR" | grep -c .)" -eq 1 ] && err_has "outside the configured cards"'

run as_member LORVAN_CARDS_CONF=/tmp/all-cards.conf "$launcher" cardbench-cli --cards "$pcnet1>0000"
check "lorvan-run: naming another cards.conf does not grant its cards (status 3)" \
  'has_line "0: 10EC8139 @ $rtl" && has_line "4: error 3 in QueryCardBase." &&
   has_line "8: error 3 in QueryCardBase." && has_line "$pcnet1>FFFF"'

# A cards.conf that others may write decides nothing: no port is granted,
# the launcher says why once, and the program starts all the same.
chmod 0666 /etc/lorvan/cards.conf
run as_member "$launcher" cardbench-cli --cards '0+0>00'
chmod 0644 /etc/lorvan/cards.conf
check "lorvan-run: a cards.conf writable by others grants nothing, says why in one line, still starts the program" \
  '[ "$RC" -eq 0 ] && has_line "0: error 3 in QueryCardBase." && has_line "0+0>FF" &&
   [ "$(printf "%s\n" "$ERR" | grep -c "^lorvan-run: ")" -eq 1 ] &&
   err_has "lorvan-run: no ports granted: /etc/lorvan/cards.conf is writable by group or others"'

run /opt/util-linux/setpriv --reuid=1000 --regid=1000 --clear-groups --inh-caps=-all env "$launcher" cardbench-cli --cards
check "lorvan-run: outside the group it cannot be run at all" '[ "$RC" -ne 0 ] && [ -z "$OUT" ]'

# --- waits ------------------------------------------------------------------
rtl_timer="0+8<C33C 0+3E<FFFF 0+54<00028488 0+3C<4000 0+48<00000000"
uart_thre="2+3<03 2+7<5A 2+1<02"
run as_member "$launcher" lorvan-waits --rounds 2 --wait 0 --wait-data 0 $rtl_timer
check "lorvan-run: waits with data bytes, twice: the helper re-enabled the line" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQ got 0")" -eq 2 -a "$(count_lines " 3C C3 20")" -eq 2 ]'

# --- the Python module through lorvan-run -----------------------------------
if [ -x /usr/bin/python3 ]; then
  py_as="as_member $launcher" py_who="lorvan-run, uid 1000"
  . /lib/vmtest/python-checks.sh
fi

# --- the udev rules generator on this machine's devices -------------------
run lorvan-udev-rules -g lorvan -c /tmp/all-cards.conf
cp /tmp/out /tmp/60-lorvan.rules
uart_address=$(pci_devices 1b36 0002 | head -n 1)
uart_address=${uart_address##*/}
edu_address=$(pci_devices 1234 11e8 | head -n 1)
edu_address=${edu_address##*/}
check "udev rules: lines the library rejects are skipped with the library's own words" \
  '[ "$RC" -eq 1 ] && err_has "lorvan: /tmp/all-cards.conf line $broken_line:" &&
   err_has "pci dead:beef matches no device here" && err_has "$edu_address has no I/O-port BAR"'
check "udev rules: the bound cards by address, their UIO nodes read-only to the group, no unbind" \
  'grep -q "KERNEL==\"$uart_address\", ATTR{vendor}==\"0x1b36\", ATTR{device}==\"0x0002\"" /tmp/60-lorvan.rules &&
   grep -q "KERNELS==\"$uart_address\", GROUP=\"lorvan\", MODE=\"0640\"" /tmp/60-lorvan.rules &&
   ! grep -q unbind /tmp/60-lorvan.rules'

. /lib/vmtest/udev-emulation.sh

# --- no capability anywhere, whatever the environment says ---------------
mkdir -p /tmp/own
chmod 0777 /tmp/own
# Not through the as_member function: in the background that would be a
# subshell, and $! its pid rather than the program's.
/opt/util-linux/setpriv --reuid=1000 --regid=1000 --groups=$group --inh-caps=-all \
  env QT_PLUGIN_PATH=/tmp/own LD_PRELOAD=/tmp/own/libown.so LD_LIBRARY_PATH=/tmp/own "$launcher" lorvan-waits --settle 4000 --wait-data 2 $uart_thre >/tmp/bg.out 2>/tmp/bg.err </dev/null &
pid=$!
for i in $(seq 100); do
  [ "$(cat /proc/$pid/comm 2>/dev/null)" = lorvan-waits ] && break
  sleep 0.1
done
sleep 1
# Read while the program surely runs (its wait settles for 4 s), before the
# re-trigger below, which takes a while on a loaded host.
# The helper: named lorvan-run, in a session of its own (no child of the program).
helper=$(for stat in /proc/[0-9]*/stat; do
  set -- $(cat "$stat" 2>/dev/null)
  [ "${2:-}" = "(lorvan-run)" ] && [ "${6:-}" = "$1" ] && echo "$1"
done)
caps() { grep -E '^(Cap(Inh|Prm|Eff|Amb)|NoNewPrivs):' "/proc/$1/status" | tr '\n\t' '  '; }
program_caps=$(caps $pid)
helper_caps=$( [ -n "$helper" ] && caps $helper)
# udev re-triggered meanwhile: the card stays bound, the wait keeps waiting.
retrigger=$(udev_add "$uart_address")
echo "VMTEST NOTE program $pid: $program_caps; helper ${helper:-none}: $helper_caps"
no_caps='CapInh: 0000000000000000 CapPrm: 0000000000000000 CapEff: 0000000000000000 CapAmb: 0000000000000000 NoNewPrivs: 1 '
wait $pid
RC=$?
OUT=$(cat /tmp/bg.out)
ERR=$(cat /tmp/bg.err)
RAN="(background) lorvan-run lorvan-waits --settle 4000 --wait-data 2 $uart_thre"
check "lorvan-run: with QT_PLUGIN_PATH, LD_PRELOAD and LD_LIBRARY_PATH set, the program holds no capability" \
  '[ "$program_caps" = "$no_caps" ]'
check "lorvan-run: its interrupt helper holds none either" '[ -n "$helper" ] && [ "$helper_caps" = "$no_caps" ]'
check "lorvan-run: that program's wait was served though udev re-triggered its card meanwhile" \
  '[ "$RC" -eq 0 ] && has_line " 02 60 5A" && [ -z "$retrigger" ] && [ -e "/sys/bus/pci/devices/$uart_address/uio" ]'

# --- untraceable: the launcher and its helper ------------------------------
# trace-probe attacks as the target's parent (Yama lets a parent trace its
# child): pidfd_getfd, /proc/PID/fd/N, /proc/PID/mem, PTRACE_ATTACH,
# PTRACE_SEIZE, process_vm_readv. Each must work on a plain process of the
# member's own, and each must be refused by the launcher and the helper.
attacks="pidfd_getfd /proc/PID/fd /proc/PID/mem PTRACE_ATTACH PTRACE_SEIZE process_vm_readv"
every_attack() {
  for attack in $attacks; do
    printf '%s\n' "$OUT" | grep -q "^$attack: $1 (" || return 1
  done
}
# One line of what each attack got, for the record.
note_attacks() {
  echo "VMTEST NOTE $1: $(printf '%s\n' "$OUT" | grep -E '^[^ ]+: (worked|refused|failed) |^dumpable: ' |
    tr '\n' ';' | sed 's/;/; /g')"
}
run as_member trace-probe --own
note_attacks "attacks on a plain process"
check "untraceable: every attack works on a plain process of the member's own" 'every_attack worked'
# The launcher stopped at its first message: a cards.conf that others may
# write makes it say why before it raises anything.
chmod 0666 /etc/lorvan/cards.conf
run as_member trace-probe --launch lorvan-run "$launcher" /bin/true
chmod 0644 /etc/lorvan/cards.conf
note_attacks "attacks on the launcher"
check "untraceable: the launcher, while it runs, refuses every attack and is not dumpable" \
  'every_attack refused && printf "%s\n" "$OUT" | grep -q "^dumpable: no " &&
   printf "%s\n" "$OUT" | grep -q "^launch: said: lorvan-run: no ports granted"'
# The helper, attacked by a subreaper above the program, which adopts it.
run as_member trace-probe --adopted "$launcher" /bin/sleep 2
note_attacks "attacks on the helper"
check "untraceable: the helper refuses every attack from its adopter and is not dumpable" \
  'printf "%s\n" "$OUT" | grep -q "^target .*(lorvan-run)" && every_attack refused &&
   printf "%s\n" "$OUT" | grep -q "^dumpable: no "'

# --- descriptors: the program holds the helper's socket and nothing else of it
# (what the caller itself had open passes on, as for any program it starts).
run as_member "$launcher" trace-probe --fds
helper_fd=$(printf '%s\n' "$OUT" | sed -n 's/^helper //p')
check "descriptors: the program holds one socket, the helper's, and no config file" \
  '[ "$(printf "%s\n" "$OUT" | grep -c " socket:")" -eq 1 ] &&
   printf "%s\n" "$OUT" | grep -qE "^$helper_fd socket:\[[0-9]+\]$" &&
   ! printf "%s\n" "$OUT" | grep -q " /sys/"'

# --- no loader path: a planted library is not loaded -----------------------
# In the member's directory and in $ORIGIN/../lib of the launcher; shown
# first to load into a program with an empty RUNPATH entry, capabilities
# and all (the initramfs keeps no file capabilities: beside the launcher).
mkdir -p /tmp/caller /opt/lib/x86_64-linux-gnu
cp /lib/vmtest/planted/lib* /tmp/caller/
cp /lib/vmtest/planted/lib* /opt/lib/
cp /lib/vmtest/planted/lib* /opt/lib/x86_64-linux-gnu/
chmod -R a+rX /tmp/caller /opt/lib
cp /lib/vmtest/planted/empty-entry /opt/lorvan-run/empty-entry
chmod 0755 /opt/lorvan-run/empty-entry
/opt/libcap/setcap cap_dac_override,cap_sys_rawio=p /opt/lorvan-run/empty-entry
run sh -c 'cd /tmp/caller && /opt/util-linux/setpriv --reuid=1000 --regid=1000 --groups='$group' --inh-caps=-all env /opt/lorvan-run/empty-entry'
check "no loader path: a program with an empty RUNPATH entry loads the member's library, capabilities and all" \
  'err_has "PLANTED library ran in uid 1000, CapPrm:" && ! err_has "0000000000000000"'
run sh -c 'cd /tmp/caller && /opt/util-linux/setpriv --reuid=1000 --regid=1000 --groups='$group' --inh-caps=-all env '"$launcher"' /bin/echo started'
check "no loader path: lorvan-run loads no library from the member's directory or from \$ORIGIN/../lib" \
  '[ "$RC" -eq 0 ] && has_line started && ! err_has PLANTED'
rm -rf /tmp/caller /opt/lib /opt/lorvan-run/empty-entry

# --- config space --------------------------------------------------------
writable=
for config in /sys/bus/pci/devices/*/config; do
  as_member sh -c "[ -w '$config' ]" && writable="$writable $config"
done
check "lorvan-run: no PCI device's config file is writable by the group" '[ -z "$writable" ]'
[ -n "$writable" ] && echo "VMTEST |   writable:$writable"

# --- ISA lines on ports that the kernel holds ------------------------------
. /lib/vmtest/isa-held-checks.sh

# --- lorvan-run's helper, the UIO nodes, dumpability ----------------------
. /lib/vmtest/helper-checks.sh

# --- root --------------------------------------------------------------------
expect "root without lorvan-run still reaches any port (0CF8h latches what is written)" "CF8<80000000
CF8>80000000" cardbench-cli 'CF8<80000000' 'CF8>00000000'

cp /tmp/all-cards.conf /etc/lorvan/cards.conf

# --- a device that another driver holds ----------------------------------
# Last, since it gives the UART back to the kernel's serial driver.
uart_dev=/sys/bus/pci/devices/$uart_address
echo "$uart_address" > "$uart_dev/driver/unbind"
echo > "$uart_dev/driver_override"
echo "$uart_address" > /sys/bus/pci/drivers/serial/bind
run lorvan-udev-rules -g lorvan -c /tmp/all-cards.conf
check "udev rules: a device that another driver holds is refused, naming the driver" \
  '[ "$RC" -eq 1 ] && err_has "$uart_address is held by the driver serial; not bound" &&
   ! printf "%s\n" "$OUT" | grep -q "\"$uart_address\""'
run lorvan-udev-rules -g lorvan -c /tmp/all-cards.conf --force "$uart_address"
cp /tmp/out /tmp/60-lorvan.rules
udev_add "$uart_address" >/dev/null
check "udev rules: forced, the device is taken from its driver and bound to uio_pci_generic" \
  '[ "$(basename "$(readlink "$uart_dev/driver")")" = uio_pci_generic ]'
