#!/bin/sh
# lorvan-udev-rules: one pair of rules per PCI line, ids as sysfs spells
# them, and nothing from a line that is not plain hex ids reaches a rule.
# Usage: udev_rules_test.sh PATH/TO/lorvan-udev-rules
set -u
script=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() { # description, then a command that must succeed
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

cat > "$dir/cards.conf" <<'CONF'
# cards
pci 10ec:8139 bar=0 ack=w32:54=0,w16:3c=0
isa 3f8 8 id=3f8
pci 1B36:2 subsystem=1af4:1100 ack=r8:02   # serial
pci 10ec:81;reboot
pci 10ec:8029 subsystem=1af4:$(id)
CONF
printf 'pci abcd:ef01' >> "$dir/cards.conf" # a last line without its newline

sh "$script" -g benchers -c "$dir/cards.conf" > "$dir/rules" 2> "$dir/errors"
status=$?
check "skipped lines make the exit status 1" [ "$status" -eq 1 ]
check "three PCI cards bound" [ "$(grep -c 'ATTR{driver_override}="uio_pci_generic"' "$dir/rules")" -eq 3 ]
check "three UIO nodes given to the group" \
  [ "$(grep -c '^SUBSYSTEM=="uio", SUBSYSTEMS=="pci", .*GROUP="benchers", MODE="0660"$' "$dir/rules")" -eq 3 ]
check "ids in sysfs spelling" grep -q 'ATTR{vendor}=="0x1b36", ATTR{device}=="0x0002", ATTR{subsystem_vendor}=="0x1af4", ATTR{subsystem_device}=="0x1100"' "$dir/rules"
check "the last line counts" grep -q 'ATTRS{vendor}=="0xabcd", ATTRS{device}=="0xef01"' "$dir/rules"
check "config file opened to the group" grep -q "chgrp benchers /sys%p/config; chmod 0660 /sys%p/config" "$dir/rules"
check "nothing of the bad lines in the rules" sh -c "! grep -e reboot -e 'id)' '$dir/rules'"
check "bad lines named with their numbers" \
  [ "$(grep -c -e 'line 5: PCI id' -e 'line 6: subsystem' "$dir/errors")" -eq 2 ]

sh "$script" -g 'x;reboot' -c "$dir/cards.conf" > "$dir/none" 2>&1
check "a group name that is not a plain name is refused" [ $? -eq 2 ]
sh "$script" -c "$dir/missing.conf" > /dev/null 2>&1
check "a missing file fails" [ $? -eq 1 ]

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
