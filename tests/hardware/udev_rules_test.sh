#!/bin/sh
# lorvan-udev-rules as a command: a CRLF cards.conf over a small sysfs tree,
# refusals on standard error with the exit status that says so, and a group
# name that is not plain refused before anything is written.
# Usage: udev_rules_test.sh PATH/TO/lorvan-udev-rules VERSION
set -u
program=$1
version=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# device ADDRESS VENDOR DEVICE [DRIVER]
device() {
  d=$dir/sys/bus/pci/devices/$1
  mkdir -p "$d" "$dir/sys/bus/pci/drivers/${4:-none}"
  echo "0x$2" > "$d/vendor"; echo "0x$3" > "$d/device"
  echo 0x1af4 > "$d/subsystem_vendor"; echo 0x1100 > "$d/subsystem_device"
  echo "0x000000000000c000 0x000000000000c0ff 0x0000000000040101" > "$d/resource"
  echo 11 > "$d/irq"
  [ -n "${4:-}" ] && ln -s "../../drivers/$4" "$d/driver"
}
device 0000:00:02.0 10ec 8139
device 0000:00:03.0 10ec 8168 r8169
device 0000:00:04.0 1b36 0002 uio_pci_generic
printf 'pci 10ec:8139\r\npci 10ec:8168\r\npci 1b36:0002\r\n' > "$dir/cards.conf"

"$program" -g benchers -c "$dir/cards.conf" --sysfs "$dir/sys" > "$dir/rules" 2> "$dir/errors"
check "a refused device makes the exit status 1" [ $? -eq 1 ]
check "CRLF lines give rules for the free and the bound device" \
  [ "$(grep -c 'GROUP="benchers", MODE="0640"' "$dir/rules")" -eq 2 ]
check "the network card is refused, its driver named" \
  [ "$(cat "$dir/errors")" = "lorvan-udev-rules: cards.conf line 2: 0000:00:03.0 is held by the driver r8169; not bound (to take it from that driver: --force 0000:00:03.0)" ]
"$program" -c "$dir/cards.conf" --sysfs "$dir/sys" --force 0000:00:03.0 > "$dir/rules" 2> "$dir/errors"
check "forced, it gets its rules and the status is 0" [ $? -eq 0 ] && grep -q 'KERNEL=="0000:00:03.0".*driver/unbind' "$dir/rules"
"$program" -g 'x;reboot' -c "$dir/cards.conf" --sysfs "$dir/sys" > "$dir/none" 2>&1
check "a group name that is not plain: status 2" [ $? -eq 2 ]
"$program" -c "$dir/missing.conf" --sysfs "$dir/sys" > "$dir/none" 2> "$dir/errors"
check "a missing file: status 1 and the library's hint" [ $? -eq 1 ] && grep -q 'does not exist' "$dir/errors"

# --check: the cards on ports that /proc/ioports shows held, by name; a
# file whose addresses are hidden (a reader without CAP_SYS_ADMIN) checks
# nothing and says to run it as root.
printf '0000-0cf7 : PCI Bus 0000:00\n  03f8-03ff : serial\n0d00-ffff : PCI Bus 0000:00\n  c000-c0ff : 0000:00:02.0\n' \
  > "$dir/ioports"
printf 'isa 300 20\nisa 3f8 8\npci 10ec:8139\n' > "$dir/held.conf"
"$program" --check -c "$dir/held.conf" --sysfs "$dir/sys" --ioports "$dir/ioports" > "$dir/out" 2> "$dir/errors"
status=$?
check "--check: the card on serial's ports named on standard output, status 1" eval '[ "$status" -eq 1 ] &&
  [ "$(cat "$dir/out")" = "$dir/held.conf line 2: card 1 (3F8h-3FFh) overlaps 3F8h-3FFh serial" ] && [ ! -s "$dir/errors" ]'
header='# lorvan-udev-rules --check: the ports /proc/ioports showed held'
check "--check: every held range recorded beside cards.conf, mode 0644, for lorvan-run" eval '
  [ "$(cat "$dir/held-ports")" = "$(printf "%s\n03f8-03ff serial" "$header")" ] &&
  [ "$(stat -c %a "$dir/held-ports")" = 644 ] && [ -z "$(find "$dir" -name "held-ports.*")" ]'
printf '  0600-0603 : ACPI PM1a_EVT_BLK\n' >> "$dir/ioports"
"$program" --check -c "$dir/missing.conf" --sysfs "$dir/sys" --ioports "$dir/ioports" > "$dir/out" 2> "$dir/errors"
status=$?
check "--check without a cards.conf: the record replaced all the same, status 1 and the library's hint" eval '
  [ "$status" -eq 1 ] && grep -q "does not exist" "$dir/errors" &&
  [ "$(cat "$dir/held-ports")" = "$(printf "%s\n03f8-03ff serial\n0600-0603 ACPI PM1a_EVT_BLK" "$header")" ]'
mkdir "$dir/nowhere"
"$program" --check -c "$dir/nowhere/no-such-dir/cards.conf" --ioports "$dir/ioports" > "$dir/out" 2> "$dir/errors"
status=$?
check "--check: a record that cannot be written gives status 2, named" eval '[ "$status" -eq 2 ] &&
  grep -q "cannot write $dir/nowhere/no-such-dir/held-ports" "$dir/errors"'
printf 'isa 300 20\npci 10ec:8139\n' > "$dir/free.conf"
"$program" --check -c "$dir/free.conf" --sysfs "$dir/sys" --ioports "$dir/ioports" > "$dir/out" 2>&1
check "--check: free ports and an unbound card's BAR, status 0 and nothing said" eval '[ $? -eq 0 ] && [ ! -s "$dir/out" ]'
sed 's/[0-9a-f]\{4\}-[0-9a-f]\{4\}/0000-0000/' "$dir/ioports" > "$dir/hidden"
"$program" --check -c "$dir/held.conf" --sysfs "$dir/sys" --ioports "$dir/hidden" > "$dir/out" 2> "$dir/errors"
status=$?
check "--check: hidden addresses give status 2 and say to run it as root" eval '[ "$status" -eq 2 ] && [ ! -s "$dir/out" ] &&
  grep -q "run --check as root" "$dir/errors"'

# Its own options: help and version on standard output; a usage error
# names what is wrong and writes no rule.
"$program" --help > "$dir/out" 2> "$dir/errors"
status=$?
check "--help: the usage on standard output, status 0" eval '[ "$status" -eq 0 ] && [ ! -s "$dir/errors" ] &&
  [ "$(head -n 1 "$dir/out")" = "Usage: lorvan-udev-rules [-g GROUP] [-c CARDS_CONF] [--force DDDD:BB:SS.F]..." ]'
check "--version: name and version" [ "$("$program" --version)" = "lorvan-udev-rules $version" ]
for args in "--bogus" "-c"; do
  "$program" $args > "$dir/out" 2> "$dir/errors"
  status=$?
  check "'$args': status 2, no rules, a pointer to --help" eval '[ "$status" -eq 2 ] && [ ! -s "$dir/out" ] &&
    [ "$(tail -n 1 "$dir/errors")" = "Try '"'lorvan-udev-rules --help'"' for more information." ]'
done

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
