#!/usr/bin/env bash
# Runs cardbench's hardware checks in a real Linux kernel: Debian's cloud
# kernel under QEMU (TCG: no KVM needed) with emulated PCI cards that have I/O
# ports and interrupts (rtl8139, ne2k_pci, pci-serial, ...). The guest is a
# small initramfs made here: busybox, the project's programs and libraries,
# and the uio modules; its /init is tests/vm/init.
#
#   bash scripts/vm-test.sh           the checks (two boots); last line "N passed, N failed"
#   bash scripts/vm-test.sh --bench   the benchmarks, in a boot of their own
#   bash scripts/vm-test.sh --setup-trial   the group set-up of docs/linux-cards.md on a fresh guest
#
# A boot passes only when QEMU ends with the guest's "all passed" status
# through isa-debug-exit AND the guest printed its end line: a kernel panic,
# a hang (each boot has a time limit) or a lost line is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=checks
case "${1:-}" in
  "") ;;
  --bench) mode=bench ;;
  --setup-trial) mode=setup-trial ;;
  *) echo "usage: bash scripts/vm-test.sh [--bench | --setup-trial]" >&2; exit 2 ;;
esac

# Seconds; a shared 2-core host is slow. The checks boot holds the library's
# and the bench group's checks; the benchmarks (not part of the checks) run
# every port loop twice, as root and through lorvan-run.
boot_limit=${VM_TEST_BOOT_LIMIT:-240}
# The lab boot runs cardbench-cli 300 times under a CPU load: about 200 s here.
lab_limit=${VM_TEST_LAB_LIMIT:-400}
work=build/vm
mkdir -p "$work"

say() { printf '==== vm-test: %s\n' "$*"; }
. scripts/apt_install.sh

# --- packages ---------------------------------------------------------------
# The build's own packages (scripts/setup.sh), then the guest's.
install_packages() {
  bash scripts/setup.sh
  # Recommends would pull in firmware, a GUI and more for nothing.
  install_missing vm-test --no-install-recommends -- qemu-system-x86 busybox-static cpio libcap2-bin
}

# --- the guest kernel: downloaded and unpacked, never installed ------------
kernel_dir=
cloud_kernel_abi() {
  apt-cache depends linux-image-cloud-amd64 2>/dev/null \
    | sed -n 's/^ *Depends: linux-image-\(.*-cloud-amd64\)$/\1/p' | head -n 1
}
fetch_kernel() {
  local abi package
  abi=$(cloud_kernel_abi)
  if [ -z "$abi" ]; then # no package lists yet on a fresh machine
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    abi=$(cloud_kernel_abi)
  fi
  if [ -z "$abi" ]; then
    echo "vm-test: cannot find the cloud kernel's ABI (apt-cache depends linux-image-cloud-amd64)" >&2
    exit 1
  fi
  package=linux-image-$abi
  kernel_dir=$work/kernel/$abi
  if [ ! -f "$kernel_dir/vmlinuz" ]; then
    say "fetching $package"
    rm -rf "$kernel_dir"
    mkdir -p "$kernel_dir/download"
    # As root apt warns that it downloads without its sandbox user: harmless.
    (cd "$kernel_dir/download" && apt-get download -q "$package" 2>&1 | grep -v "unsandboxed" || true)
    dpkg-deb -x "$kernel_dir"/download/"$package"_*.deb "$kernel_dir/unpacked"
    cp "$kernel_dir/unpacked/boot/vmlinuz-$abi" "$kernel_dir/vmlinuz.tmp"
    cp "$kernel_dir"/unpacked/lib/modules/"$abi"/kernel/drivers/uio/{uio,uio_pci_generic}.ko "$kernel_dir/"
    rm -rf "$kernel_dir/download" "$kernel_dir/unpacked"
    mv "$kernel_dir/vmlinuz.tmp" "$kernel_dir/vmlinuz" # last: marks the cache complete
  fi
}

# --- the programs -----------------------------------------------------------
has_hardware_library=no
build_programs() {
  local targets=(cardbench-cli LORVAN vm_guest_programs)
  if [ -f hardware/CMakeLists.txt ]; then
    has_hardware_library=yes
    targets+=(LORVAN_hardware contract_tests_hardware lorvan-run lorvan-udev-rules)
  fi
  say "building ${targets[*]} (release)"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"
}

# --- the initramfs ----------------------------------------------------------
stage=$work/initramfs

# Copies the shared libraries a program or library loads into the guest, each
# at the same path as here. libLORVAN is left out: the guest chooses it.
add_libraries_of() {
  local lib
  for lib in $(ldd "$1" | grep -o '/[^ ]*' | grep -v '/libLORVAN\.so'); do
    [ -e "$stage$lib" ] && continue
    mkdir -p "$stage$(dirname "$lib")"
    cp -L "$lib" "$stage$lib"
  done
}

# Copies a program to the guest's /bin (or another directory) with its libraries.
add_program() {
  local program=$1 dir=${2:-/bin}
  mkdir -p "$stage$dir"
  cp -L "$program" "$stage$dir/"
  add_libraries_of "$program"
}

pack_initramfs() {
  local release=build/release
  rm -rf "$stage"
  mkdir -p "$stage"/{bin,sbin,dev,proc,sys,tmp,etc/lorvan,usr/lib,lib/vmtest,opt/lorvan/standin}
  cp /bin/busybox "$stage/bin/busybox"
  install -m 755 tests/vm/init "$stage/init"
  cp tests/vm/*.sh packaging/launch/cardbench-program.in "$kernel_dir"/*.ko "$stage/lib/vmtest/"
  # The kernel opens /dev/console for /init before devtmpfs is mounted.
  mknod -m 600 "$stage/dev/console" c 5 1 2>/dev/null || true

  add_program "$release/cli/cardbench-cli"
  add_program "$release/tests/vm/lorvan-waits"
  add_program "$release/tests/vm/lorvan-vm-bench"
  add_program "$release/tests/vm/vm-exit"
  add_program "$release/tests/vm/trace-probe"
  # Libraries planted where lorvan-run is started, or beside it, and a
  # program with an empty RUNPATH entry that does load them
  # (privilege-checks.sh).
  sh tests/privilege/plant_library.sh gcc "$stage/lib/vmtest/planted" /lib/x86_64-linux-gnu \
    libgcc_s.so.1 libstdc++.so.6
  echo 'int main(void) { return 0; }' | gcc -x c -o "$stage/lib/vmtest/planted/empty-entry" - \
    -Wl,--no-as-needed -lgcc_s -Wl,--enable-new-dtags -Wl,-rpath,:
  if [ "$has_hardware_library" = yes ]; then
    # The contract every libLORVAN keeps; it runs in the guest against both.
    add_program "$release/tests/contract/contract_tests_hardware"
    add_program "$release/privilege/lorvan-run"
    add_program "$release/hardware/lorvan-udev-rules"
  fi
  # util-linux's setpriv runs checks as another user with chosen capabilities;
  # out of /bin, where busybox puts its own smaller setpriv.
  add_program "$(command -v setpriv)" /opt/util-linux
  # setcap gives lorvan-run its capabilities in the guest, as the package does.
  add_program "$(command -v setcap || echo /usr/sbin/setcap)" /opt/libcap

  # The hardware library where an installed system has it; the stand-in
  # aside, for the checks that name it with LD_LIBRARY_PATH.
  # The build tree keeps the stand-in where the programs' RUNPATH looks.
  local standin_library
  standin_library="$release/lib/$(gcc -print-multiarch)/libLORVAN.so.1"
  cp -L "$standin_library" "$stage/opt/lorvan/standin/"
  add_libraries_of "$standin_library"
  if [ "$has_hardware_library" = yes ]; then
    cp -L "$release/hardware/libLORVAN.so.1" "$stage/usr/lib/"
    add_libraries_of "$release/hardware/libLORVAN.so.1"
  fi

  (cd "$stage" && find . | cpio -o -H newc -R 0:0 --quiet) > "$work/initrd.cpio"
}

# --- booting ----------------------------------------------------------------
PASSED=0
FAILED=0

# boot NAME MODE MEMORY [LIMIT]: one guest run; its checks count, and so does
# the boot itself (ended by the guest with its verdict, end line present).
boot() {
  local name=$1 guest_mode=$2 memory=$3 boot_limit=${4:-$boot_limit} log=$work/$1.log status=0 guest_failed
  say "booting the guest ($name, limit ${boot_limit} s)"
  timeout --kill-after=10 "$boot_limit" qemu-system-x86_64 \
    -nographic -no-reboot -m "$memory" -smp 2 -accel tcg -vga none -nic none \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -device rtl8139,romfile=,mac=52:54:00:12:34:56 \
    -device ne2k_pci,romfile=,mac=52:54:00:12:34:57 \
    -chardev null,id=pser -device pci-serial,chardev=pser \
    -device pci-testdev \
    -device edu \
    -device pcnet,romfile=,mac=52:54:00:12:34:58 \
    -device pcnet,romfile=,mac=52:54:00:12:34:59 \
    -serial mon:stdio -serial null \
    -kernel "$kernel_dir/vmlinuz" -initrd "$work/initrd.cpio" \
    -append "console=ttyS0 panic=-1 quiet lorvan.mode=$guest_mode" \
    </dev/null >"$log" 2>&1 || status=$?
  # Plain lines: no carriage returns, no terminal escapes from the firmware.
  tr -d '\r' <"$log" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1bc//g' >"$log.txt"

  grep -E '^(VMTEST (PASS|FAIL|NOTE|\|)|BENCH)' "$log.txt" | sed 's/^VMTEST //' || true
  PASSED=$((PASSED + $(grep -c '^VMTEST PASS ' "$log.txt" || true)))
  guest_failed=$(grep -c '^VMTEST FAIL ' "$log.txt" || true)
  FAILED=$((FAILED + guest_failed))

  local verdict=
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    verdict="hung: no exit within ${boot_limit} s"
  elif ! grep -q '^VMTEST END ' "$log.txt"; then
    verdict="no end-of-tests line (QEMU status $status: panic, or init died)"
  elif [ "$guest_failed" -eq 0 ] && [ "$status" -ne 1 ]; then
    verdict="QEMU status $status, not the guest's pass status 1"
  elif [ "$guest_failed" -ne 0 ] && [ "$status" -ne 3 ]; then
    verdict="QEMU status $status, not the guest's fail status 3"
  fi
  if [ -z "$verdict" ]; then
    echo "PASS boot $name: ended by the guest through isa-debug-exit (QEMU status $status)"
    PASSED=$((PASSED + 1))
  else
    echo "FAIL boot $name: $verdict; the console's last lines:"
    tail -n 25 "$log.txt" | sed 's/^/  | /'
    FAILED=$((FAILED + 1))
  fi
}

install_packages
fetch_kernel
build_programs
if [ "$has_hardware_library" = no ]; then
  say "NOTE: this tree has no hardware/ library: only the stand-in is checked"
fi
say "packing the initramfs"
pack_initramfs
case $mode in
  checks)
    boot checks checks 256
    boot lab lab 256 "$lab_limit" # lab-checks.sh: many runs under load, in a boot of its own
    ;;
  bench) boot bench bench 512 ;;
  setup-trial) boot setup-trial setup-trial 256 ;;
esac

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
