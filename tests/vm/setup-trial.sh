# The set-up for a bench group in docs/linux-cards.md, tried on a fresh guest as a new
# administrator would: no group, no user, no cards.conf, no card bound to
# uio_pci_generic, the serial card held by the kernel's serial driver. Busybox
# spells adduser's and addgroup's options its own way; dpkg and udevd are
# not here, so what the package's postinst and udev would do is done by the
# same steps by hand (the launcher on a tmpfs: the initramfs keeps no file
# capabilities; Debian's busybox has no adduser or addgroup, so the group
# and the user are written into /etc/group and /etc/passwd as those tools
# would). Then the new operator logs in and types cardbench-cli.
# Run by: bash scripts/vm-test.sh --setup-trial (not part of the checks).

. /lib/vmtest/udev-emulation.sh
say() { echo "VMTEST NOTE trial: $*"; }

# --- the packages: the programs behind their scripts, lorvan-run ------------
mkdir -p /usr/libexec/cardbench /opt/lorvan-run
mount -t tmpfs -o mode=0755 lorvan-run /opt/lorvan-run
cp /bin/lorvan-run /opt/lorvan-run/lorvan-run
mv /bin/cardbench-cli /usr/libexec/cardbench/cardbench-cli
sed -e 's|@PROGRAM@|cardbench-cli|g' -e 's|@LIBEXEC@|/usr/libexec/cardbench|g' \
    -e 's|@LAUNCHER@|/opt/lorvan-run/lorvan-run|g' /lib/vmtest/cardbench-program.in > /bin/cardbench-cli
chmod 0755 /bin/cardbench-cli
touch /etc/passwd /etc/group /etc/shadow
echo 'root:x:0:0:root:/root:/bin/sh' > /etc/passwd
echo 'root:x:0:' > /etc/group
# postinst: the group if missing, the mode through the override, the capabilities
grep -q '^lorvan:' /etc/group || echo 'lorvan:x:999:' >> /etc/group # addgroup --system lorvan
chown root:lorvan /opt/lorvan-run/lorvan-run
chmod 0750 /opt/lorvan-run/lorvan-run
/opt/libcap/setcap cap_dac_override,cap_sys_rawio=p /opt/lorvan-run/lorvan-run

# --- the documented steps ----------------------------------------------------
say "1. the group: already made by the package: $(grep '^lorvan:' /etc/group)"
echo 'alice:x:1000:1000:alice:/tmp:/bin/sh' >> /etc/passwd # adduser alice
echo 'alice:x:1000:' >> /etc/group
sed -i 's/^lorvan:x:999:$/lorvan:x:999:alice/' /etc/group  # adduser alice lorvan
say "2. alice added: $(grep alice /etc/passwd /etc/group | tr '\n' ' ')"
mkdir -p /etc/lorvan
cat > /etc/lorvan/cards.conf <<'CONF'
# the bench's cards
pci 10ec:8139 data=08,09,5e ack=w32:54=0,w16:3c=0,w16:3e=4000
pci 1b36:0002 data=02,05,07 ack=r8:02,w8:01=0
isa 300 20
CONF
say "3. /etc/lorvan/cards.conf written: $(ls -l /etc/lorvan/cards.conf)"
mkdir -p /etc/udev/rules.d
run lorvan-udev-rules -g lorvan
say "4. lorvan-udev-rules said (exit $RC): $ERR"
check "trial: the generator refuses the serial card that the kernel's serial driver holds" \
  '[ "$RC" -eq 1 ] && err_has "is held by the driver serial"'
uart_address=$(pci_devices 1b36 0002 | head -n 1)
uart_address=${uart_address##*/}
run lorvan-udev-rules -g lorvan --force "$uart_address"
printf '%s\n' "$OUT" > /etc/udev/rules.d/60-lorvan.rules
say "4. forced $uart_address (exit $RC); the rules:"
sed 's/^/VMTEST |   /' /etc/udev/rules.d/60-lorvan.rules
rules=/etc/udev/rules.d/60-lorvan.rules
for dev in /sys/bus/pci/devices/*; do udev_add "${dev##*/}" >/dev/null; done # udevadm trigger --action=add
for dev in /sys/bus/pci/devices/*; do udev_uio "${dev##*/}"; done           # and the new uio devices' events
ls -l /dev/uio* | sed 's/^/VMTEST |   /'
# Last, with the cards on uio_pci_generic: root's check of cards.conf
run lorvan-udev-rules --check
say "5. lorvan-udev-rules --check said (exit $RC): $OUT $ERR; $(ls -l /etc/lorvan/held-ports)"
check "trial: root's check, after the rules, names no line and records the held ports for lorvan-run" \
  '[ "$RC" -eq 0 ] && [ -z "$OUT" ] && [ "$(stat -c "%u %a" /etc/lorvan/held-ports)" = "0 644" ]'

# --- alice at work -----------------------------------------------------------
as_alice() { /opt/util-linux/setpriv --reuid=alice --regid=alice --init-groups --inh-caps=-all env "$@"; }
rtl=$(io_base 10ec 8139)
uart=$(io_base 1b36 0002)
expect "trial: alice's cardbench-cli shows the cards and reads their ports" "3 cards detected
0: 10EC8139 @ $rtl
1: 1B360002 @ $uart
2: 0 @ 300
0+37<10
0+0>52
1+7<5A
1+7>5A
2+0>FF
CF8>FFFFFFFF" as_alice cardbench-cli --cards '0+37<10' '0+0>00' '1+7<5A' '1+7>00' '2+0>00' 'CF8>00000000'
say "alice's standard error: $ERR"
check "trial: lorvan-run granted every card, the isa card too (it said nothing)" '! err_has "lorvan-run:"'
RAN="cardbench-cli --timeout 20 --wait-data 1 --wait 0 - (after 1 s: 1+3<03 1+1<02 and the rtl8139 timer)"
{ sleep 1; printf '%s\n' '1+3<03' '1+7<5A' '1+1<02' '0+8<C33C' '0+3E<FFFF' '0+54<00028488' '0+3C<4000' '0+48<00000000'; } |
  /opt/util-linux/setpriv --reuid=alice --regid=alice --init-groups --inh-caps=-all env \
  cardbench-cli --timeout 20 --wait-data 1 --wait 0 - >/tmp/out 2>/tmp/err
RC=$?
OUT=$(cat /tmp/out)
ERR=$(cat /tmp/err)
check "trial: alice's cardbench-cli waits for both cards' interrupts, with data" \
  '[ "$RC" -eq 0 ] && has_line "WaitForIRQ got 0" && has_line " 02 60 5A"'
