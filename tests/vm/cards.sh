# The guest's cards as the hardware library sees them: their I/O bases from
# sysfs and /etc/lorvan/cards.conf. Sourced by the checks and the benchmarks.

rtl=$(io_base 10ec 8139)
ne2k=$(io_base 10ec 8029)
uart=$(io_base 1b36 0002)
testdev=$(io_base 1b36 0005)
pcnet1=$(io_base 1022 2000 1)
pcnet2=$(io_base 1022 2000 2)

# Card numbers follow the lines: 0 rtl8139, 1 ne2k_pci, 2 pci-serial, 3 COM1,
# 4 pci-testdev (I/O ports, no interrupt), 5 nothing, 6 edu (no I/O BAR),
# 7 a broken line, 8 and 9 the two pcnet (left to no driver; one entry, two
# cards in PCI address order), A rtl8139 again but through its memory BAR.
mkdir -p /etc/lorvan
cat > /etc/lorvan/cards.conf <<'CONF'
# Cards of the QEMU test guest.
pci 10ec:8139 data=08,09,5e ack=w32:54=0,w16:3c=0,w16:3e=4000
pci 10ec:8029 id=8029 data=07 ack=w8:07=40
pci 1b36:0002 data=02,05,07 ack=r8:02,w8:01=0
isa 3f8 8 id=3f8
pci 1b36:0005
pci dead:beef
pci 1234:11e8

pci 10ec:8139 data=1,2,3,4
pci 1022:2000
pci 10ec:8139 bar=1
CONF
broken_line=$(grep -n '^pci 10ec:8139 data=1,2,3,4$' /etc/lorvan/cards.conf | cut -d: -f1)

# Shown under a failed check: whether each bound card's interrupt line is
# masked (INTX_DISABLE, 04h at config 5), whether it asserts (08h at config
# 6), and the kernel's interrupt counts.
on_failure() {
  for dev in /sys/bus/pci/devices/*; do
    [ -e "$dev/uio" ] || continue
    echo "${dev##*/} $(cat "$dev/vendor"):$(cat "$dev/device") command-high $(config_byte "$dev/config" 5)" \
         "status-low $(config_byte "$dev/config" 6)"
  done
  grep uio /proc/interrupts
}

