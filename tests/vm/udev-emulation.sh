# What udev does with lorvan-udev-rules' rules, for guests without udevd.
# Sourced by the checks and by the set-up trial.

# What udev does with these rules for an "add" event of one PCI device, as
# "udevadm trigger --action=add" makes for every device (this guest has no
# udevd): its driver_override assignment, and the RUN commands of the rules
# whose DRIVER conditions hold now.
udev_add() {
  local rules=${rules:-/tmp/60-lorvan.rules} dev=/sys/bus/pci/devices/$1 driver= rule command
  [ -e "$dev/driver" ] && driver=$(basename "$(readlink "$dev/driver")")
  grep -F "KERNEL==\"$1\"" "$rules" | while IFS= read -r rule; do
    case $rule in *'DRIVER==""'*) [ -z "$driver" ] || continue ;; esac
    case $rule in *'DRIVER!=""'*) [ -n "$driver" ] || continue ;; esac
    case $rule in *'DRIVER!="uio_pci_generic"'*) [ "$driver" != uio_pci_generic ] || continue ;; esac
    case $rule in *'ATTR{driver_override}="uio_pci_generic"'*) echo uio_pci_generic > "$dev/driver_override" ;; esac
    printf '%s\n' "$rule" | grep -o 'RUN+="[^"]*"' | sed 's/^RUN+="//; s/"$//' | while IFS= read -r command; do
      command=$(printf '%s' "$command" | sed "s|%k|$1|g; s|%p|${dev#/sys}|g")
      echo "udev_add: $command"
      eval "$command" >/dev/null 2>&1
    done
  done
}

# What the rules' SUBSYSTEM=="uio" lines do to a PCI device's UIO node.
udev_uio() {
  local rules=${rules:-/tmp/60-lorvan.rules} rule group mode node
  rule=$(grep -F "SUBSYSTEM==\"uio\", KERNELS==\"$1\"" "$rules") || return 0
  group=$(printf '%s\n' "$rule" | sed -n 's/.*GROUP="\([^"]*\)".*/\1/p')
  mode=$(printf '%s\n' "$rule" | sed -n 's/.*MODE="\([0-7]*\)".*/\1/p')
  for node in /sys/bus/pci/devices/$1/uio/uio*; do
    [ -e "$node" ] || continue
    chgrp "$group" "/dev/${node##*/}" && chmod "$mode" "/dev/${node##*/}"
  done
}
