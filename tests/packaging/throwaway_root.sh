#!/bin/sh
# Runs a command chrooted in a copy-on-write root over this machine's /, so
# that what it installs, changes or deletes lands in an upper layer and is
# gone with this mount namespace: start it through
# `unshare --mount --propagation private`. SCRATCH/in is copied to /tmp/in
# of that root. Exits 77 where no such root can be made.
# Usage: throwaway_root.sh SCRATCH COMMAND [ARG...]
set -u
scratch=$1; shift
skip() { echo "SKIPPED: $*"; exit 77; }

# File capabilities are extended attributes: the upper layer must keep them,
# or lorvan-run's would vanish on copy-up. A tmpfs is the cheapest layer; the
# scratch directory on disk serves where the kernel's tmpfs does not.
keeps_capabilities() {
  cp /bin/true "$1/probe" && setcap cap_sys_rawio=p "$1/probe" 2>/dev/null &&
    getcap "$1/probe" | grep -q cap_sys_rawio
  kept=$?
  rm -f "$1/probe"
  return $kept
}
layer=$scratch/layer
mkdir "$layer"
if ! mount -t tmpfs -o mode=0755 tmpfs "$layer" || ! keeps_capabilities "$layer"; then
  umount "$layer" 2>/dev/null
  keeps_capabilities "$layer" || skip "neither a tmpfs nor $scratch keeps file capabilities"
fi
mkdir "$layer/upper" "$layer/work" "$layer/root"
root=$layer/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$root" ||
  skip "no overlay of / (overlayfs missing or refused here)"
# Programs and maintainer scripts need /proc and /dev/null; the host's
# devices are shown read-only so that nothing can add or remove one.
mount -t proc proc "$root/proc" &&
  mount --bind /dev "$root/dev" && mount -o remount,bind,ro "$root/dev" ||
  skip "cannot mount /proc and /dev in the throwaway root"
cp -R "$scratch/in" "$root/tmp/in" || exit 1
chroot "$root" "$@"
