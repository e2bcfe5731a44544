#!/bin/sh
# Installs, upgrades and purges the Debian packages of a configured and built
# tree with the real dpkg, so that the maintainer scripts run as on a user's
# machine: in a throwaway root over this machine's /, of which nothing stays.
# Skips (77) where that root cannot be made: not root, no mount namespace.
# Usage: deb_install_test.sh BUILD_DIR MULTIARCH
set -u
build=$1
multiarch=$2
here=$(cd "$(dirname "$0")" && pwd)
# dpkg, its maintainer scripts and the checks need the system directories.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
skip() { echo "SKIPPED: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "installing packages with dpkg needs root"
for tool in unshare chroot dpkg setcap getcap; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
unshare --mount --propagation private true 2>/dev/null ||
  skip "no private mount namespace (a container without CAP_SYS_ADMIN?)"

scratch=$(mktemp -d "$build/deb-install.XXXXXX") || exit 1
# Removed from this namespace, where the throwaway root's mounts (the host's
# /dev among them) never were.
trap 'rm -rf --one-file-system "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/cpack") > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
mkdir "$scratch/in"
cp "$scratch"/cpack/*.deb "$here/deb_install_checks.sh" "$scratch/in/" || exit 1

unshare --mount --propagation private sh "$here/throwaway_root.sh" "$scratch" \
  sh /tmp/in/deb_install_checks.sh /tmp/in "$multiarch"
