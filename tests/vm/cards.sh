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

# The port commands that make the cards interrupt.
# rtl8139's timer: clear the status, 165000 ticks (5 ms), unmask, restart the
# counter. The data bytes are 08h and 09h, set just before, and 5Eh (20h).
# (QEMU's rtl8139 does not answer byte reads of its interrupt status.)
rtl_timer="0+8<C33C 0+3E<FFFF 0+54<00028488 0+3C<4000 0+48<00000000"
# ne2k_pci: reset, stop, then a 32-byte remote read; its end interrupts (40h).
ne2k_dma="1+1F>00 1+1F<00 1+0<21 1+7<FF 1+E<49 1+F<40 1+A<20 1+B<00 1+8<00 1+9<00 1+0<0A"
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do ne2k_dma="$ne2k_dma 1+10>0000"; done
# pci-serial: enabling the transmitter-empty interrupt raises it at once.
uart_thre="2+3<03 2+7<5A 2+1<02"
