#!/usr/bin/env bash
# Runs cardbench's hardware checks in a real Linux kernel: Debian's cloud
# kernel under QEMU (TCG: no KVM needed) with emulated PCI cards that have I/O
# ports and interrupts (rtl8139, ne2k_pci, pci-serial, ...). The guest is a
# small initramfs made here: busybox, the project's programs and libraries,
# and the uio modules; its /init is tests/vm/init.
#
# The checks run on three kernels: Debian's own cloud kernel (two boots: the
# checks and the lab), the newest cloud kernel of Debian's backports suite,
# and the newest of the next release's backports suite (the checks again
# each). Those two boot under QEMU 10 from this release's backports: under
# Debian 12's QEMU 7.2 (TCG) the backports kernel faults at random during boot.
#
#   bash scripts/vm-test.sh           the checks (four boots); last line "N passed, N failed"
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
# The checks again on the backports kernel.
backports_limit=${VM_TEST_BACKPORTS_LIMIT:-240}
work=build/vm
mkdir -p "$work"

say() { printf '==== vm-test: %s\n' "$*"; }
. scripts/apt_install.sh
. scripts/suite_apt.sh

# --- packages ---------------------------------------------------------------
# The build's own packages (scripts/setup.sh), then the guest's.
install_packages() {
  bash scripts/setup.sh
  # Recommends would pull in firmware, a GUI and more for nothing.
  install_missing vm-test --no-install-recommends -- qemu-system-x86 busybox-static cpio libcap2-bin xz-utils
}

# --- the guest kernels: downloaded and unpacked, never installed -----------
# The ABI name of the kernel that the cloud kernel's meta-package names.
cloud_kernel_abi() {
  apt-cache "$@" depends linux-image-cloud-amd64 2>/dev/null \
    | sed -n 's/^ *Depends: linux-image-\(.*-cloud-amd64\)$/\1/p' | head -n 1
}

# unpack_kernel ABI [APT-OPTION...]: downloads linux-image-ABI and keeps its
# kernel and its two uio modules (uncompressed) in $work/kernel/ABI, once.
unpack_kernel() {
  local abi=$1 package=linux-image-$1 dir=$work/kernel/$1 module
  shift
  [ -f "$dir/vmlinuz" ] && return 0
  say "fetching $package"
  rm -rf "$dir"
  mkdir -p "$dir/download"
  # Newer kernels split the image package: the kernel in linux-binary-ABI,
  # the modules in linux-modules-ABI.
  local packages=("$package") extra deb
  for extra in linux-binary-$abi linux-modules-$abi; do
    if apt-cache "$@" show "$extra" >/dev/null 2>&1; then packages+=("$extra"); fi
  done
  # As root apt warns that it downloads without its sandbox user: harmless.
  (cd "$dir/download" && apt-get "$@" download -q "${packages[@]}" 2>&1 | grep -v "unsandboxed" || true)
  for deb in "$dir"/download/*.deb; do dpkg-deb -x "$deb" "$dir/unpacked"; done
  # In /boot, or (newer packages) beside the modules.
  if [ -f "$dir/unpacked/boot/vmlinuz-$abi" ]; then
    cp "$dir/unpacked/boot/vmlinuz-$abi" "$dir/vmlinuz.tmp"
  else
    cp "$dir/unpacked/usr/lib/modules/$abi/vmlinuz" "$dir/vmlinuz.tmp"
  fi
  # Newer kernels ship their modules xz-compressed; busybox's insmod wants them plain.
  # Merged-/usr packages keep them in /usr/lib/modules.
  local uio=$dir/unpacked/lib/modules/$abi/kernel/drivers/uio
  [ -d "$uio" ] || uio=$dir/unpacked/usr/lib/modules/$abi/kernel/drivers/uio
  for module in uio uio_pci_generic; do
    if [ -f "$uio/$module.ko" ]; then
      cp "$uio/$module.ko" "$dir/"
    else
      xz -dc "$uio/$module.ko.xz" >"$dir/$module.ko"
    fi
  done
  rm -rf "$dir/download" "$dir/unpacked"
  mv "$dir/vmlinuz.tmp" "$dir/vmlinuz" # last: marks the cache complete
}

kernel_dir=
fetch_kernel() {
  local abi
  abi=$(cloud_kernel_abi)
  if [ -z "$abi" ]; then # no package lists yet on a fresh machine
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    abi=$(cloud_kernel_abi)
  fi
  if [ -z "$abi" ]; then
    echo "vm-test: cannot find the cloud kernel's ABI (apt-cache depends linux-image-cloud-amd64)" >&2
    exit 1
  fi
  unpack_kernel "$abi"
  kernel_dir=$work/kernel/$abi
}

# The backports suite's newest cloud kernel and QEMU, through a throw-away apt
# configuration of their own (as scripts/setup-windows.sh fetches QEMU's user
# emulator), so the machine's apt sources stay as they are. QEMU 10 is
# unpacked into a folder of its own; its firmware comes from Debian's own
# QEMU (seabios), its option ROMs from its own data package, and its shared
# libraries are all among those Debian's QEMU 7.2 package pulls in.
backports_kernel_dir=
newest_kernel_dir=
backports_qemu=
backports_qemu_data=
apt_tmp=()
# backports_apt SUITE: a throw-away apt configuration of SUITE alone in
# apt_tmp, its package lists fetched.
backports_apt() {
  local suite=$1 apt_dir
  apt_dir=$PWD/$work/apt-$suite # absolute: apt reads relative paths from /etc/apt
  rm -rf "$apt_dir"
  suite_apt vm-test "$suite" "$apt_dir" || exit 1
  timeout --kill-after=10 300 apt-get "${apt_tmp[@]}" update -qq \
    || { echo "vm-test: apt-get update for $suite failed" >&2; exit 1; }
}

# backports_kernel SUITE: unpacks the cloud kernel that SUITE's meta-package
# names (apt_tmp set for SUITE); its folder in suite_kernel_dir.
suite_kernel_dir=
backports_kernel() {
  local abi
  abi=$(cloud_kernel_abi "${apt_tmp[@]}")
  if [ -z "$abi" ]; then
    echo "vm-test: $1 names no cloud kernel (linux-image-cloud-amd64)" >&2
    exit 1
  fi
  unpack_kernel "$abi" "${apt_tmp[@]}"
  suite_kernel_dir=$work/kernel/$abi
}

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# The release after this one, whose backports suite carries the newest
# cloud kernel the archive offers a system of this release's age.
case $codename in
  bookworm) next_codename=trixie ;;
  trixie) next_codename=forky ;;
  *) next_codename= ;;
esac

fetch_backports() {
  local version qemu_dir
  if [ -z "$codename" ]; then
    echo "vm-test: no Debian suite here to reach its backports" >&2
    exit 1
  fi
  backports_apt "$codename-backports"
  backports_kernel "$codename-backports"
  backports_kernel_dir=$suite_kernel_dir

  version=$(apt-cache "${apt_tmp[@]}" policy qemu-system-x86 | sed -n 's/^  Candidate: //p')
  if [ -z "$version" ] || ! dpkg --compare-versions "$version" ge 1:10; then
    echo "vm-test: $codename-backports offers qemu-system-x86 '${version:-none}', QEMU 10 or newer is needed" >&2
    exit 1
  fi
  qemu_dir=$work/qemu/${version//[:~+]/_}
  if [ ! -x "$qemu_dir/usr/bin/qemu-system-x86_64" ]; then
    say "fetching qemu-system-x86 $version from $codename-backports"
    rm -rf "$qemu_dir"
    mkdir -p "$qemu_dir.download"
    (cd "$qemu_dir.download" && apt-get "${apt_tmp[@]}" download -q \
       "qemu-system-x86=$version" "qemu-system-data=$version" 2>&1 | grep -v "unsandboxed" || true)
    dpkg-deb -x "$qemu_dir.download"/qemu-system-data_*.deb "$qemu_dir.tmp"
    dpkg-deb -x "$qemu_dir.download"/qemu-system-x86_*.deb "$qemu_dir.tmp"
    rm -rf "$qemu_dir.download"
    mv "$qemu_dir.tmp" "$qemu_dir" # last: marks the cache complete
  fi
  rm -rf "$PWD/$work/apt-$codename-backports"
  backports_qemu=$qemu_dir/usr/bin/qemu-system-x86_64
  backports_qemu_data=$qemu_dir/usr/share/qemu

  # The next release's backports: only its kernel, booted under the same QEMU.
  if [ -n "$next_codename" ]; then
    backports_apt "$next_codename-backports"
    backports_kernel "$next_codename-backports"
    newest_kernel_dir=$suite_kernel_dir
    rm -rf "$PWD/$work/apt-$next_codename-backports"
  fi
}

# --- the programs -----------------------------------------------------------
has_hardware_library=no
build_programs() {
  local targets=(cardbench-cli LORVAN vm_guest_programs)
  if [ -f hardware/CMakeLists.txt ]; then
    has_hardware_library=yes
    targets+=(LORVAN_hardware contract_tests_hardware lorvan-run lorvan-udev-rules privilege_tests)
  fi
  if [ -f python/CMakeLists.txt ]; then targets+=(cardbench_python); fi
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
  cp tests/vm/*.sh tests/vm/python_checks.py packaging/launch/cardbench-program.in "$stage/lib/vmtest/"
  # Each kernel's uio modules, where /init looks for the running one's.
  local dir
  for dir in "$kernel_dir" ${backports_kernel_dir:+"$backports_kernel_dir"} ${newest_kernel_dir:+"$newest_kernel_dir"}; do
    mkdir -p "$stage/lib/vmtest/modules/$(basename "$dir")"
    cp "$dir"/*.ko "$stage/lib/vmtest/modules/$(basename "$dir")/"
  done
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
    # The helper's filter on each kernel (helper-checks.sh).
    add_program "$release/tests/privilege/privilege_tests"
    add_program "$release/hardware/lorvan-udev-rules"
  fi
  # util-linux's setpriv runs checks as another user with chosen capabilities;
  # out of /bin, where busybox puts its own smaller setpriv.
  add_program "$(command -v setpriv)" /opt/util-linux
  # prlimit: a member's limit on the launcher (helper-checks.sh).
  add_program "$(command -v prlimit)" /opt/util-linux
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

  if [ -f python/CMakeLists.txt ] && [ "$has_hardware_library" = yes ]; then add_python; fi

  (cd "$stage" && find . | cpio -o -H newc -R 0:0 --quiet) > "$work/initrd.cpio"
}

# Debian's Python 3 (the interpreter the module is built for) with only the
# standard library files that the module and the guest's Python steps load
# (tests/vm/python_files.py lists them, compiled forms included), the
# cardbench package where its Debian package puts it, and the hardware
# library where "hardware" names it. All at fixed paths: lorvan-run runs
# the interpreter in secure mode, with no PYTHON* or loader variables.
add_python() {
  local release=build/release file python=/usr/bin/python3.11
  local packages=/usr/lib/python3/dist-packages multiarch
  multiarch=$(gcc -print-multiarch)
  add_program "$python" /usr/bin
  ln -sf python3.11 "$stage/usr/bin/python3"
  for file in $(PYTHONPATH=$release/python/lib PYTHONDONTWRITEBYTECODE=1 "$python" tests/vm/python_files.py); do
    mkdir -p "$stage$(dirname "$file")"
    # -p: a compiled file holds its source's time; a newer source would
    # have every start in the guest compile it again.
    cp -p "$file" "$stage$file"
    case $file in *.so) add_libraries_of "$file" ;; esac
  done
  mkdir -p "$stage$packages"
  cp -r "$release/python/lib/cardbench" "$stage$packages/"
  add_libraries_of "$stage$packages"/cardbench/_native.*.so
  # Compiled here: in the guest a member could not write them, and every
  # start would compile the package again under emulation.
  "$python" -m compileall -q "$stage$packages/cardbench"
  mkdir -p "$stage/usr/lib/$multiarch/lorvan-hardware"
  ln -s /usr/lib/libLORVAN.so.1 "$stage/usr/lib/$multiarch/lorvan-hardware/libLORVAN.so.1"
}

# --- booting ----------------------------------------------------------------
PASSED=0
FAILED=0

# The QEMU and the kernel that boot() uses: Debian's own, until the backports
# boot sets its own.
boot_qemu=(qemu-system-x86_64)
boot_kernel_dir=

# boot NAME MODE MEMORY [LIMIT]: one guest run; its checks count, and so does
# the boot itself (ended by the guest with its verdict, end line present).
boot() {
  local name=$1 guest_mode=$2 memory=$3 boot_limit=${4:-$boot_limit} log=$work/$1.log status=0 guest_failed
  local started=$SECONDS
  say "booting the guest ($name, $(basename "${boot_kernel_dir:-$kernel_dir}"), limit ${boot_limit} s)"
  timeout --kill-after=10 "$boot_limit" "${boot_qemu[@]}" \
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
    -kernel "${boot_kernel_dir:-$kernel_dir}/vmlinuz" -initrd "$work/initrd.cpio" \
    -append "console=ttyS0 panic=-1 quiet lorvan.mode=$guest_mode" \
    </dev/null >"$log" 2>&1 || status=$?
  say "boot $name took $((SECONDS - started)) s"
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
if [ "$mode" = checks ]; then fetch_backports; fi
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
    # The checks again on the backports kernel, under QEMU 10: its own option
    # ROMs first, then Debian's seabios (the BIOS itself).
    boot_qemu=("$backports_qemu" -L "$backports_qemu_data" -L /usr/share/seabios)
    boot_kernel_dir=$backports_kernel_dir
    boot checks-backports checks 256 "$backports_limit"
    # And on the newest cloud kernel of the next release's backports suite.
    if [ -n "$newest_kernel_dir" ]; then
      boot_kernel_dir=$newest_kernel_dir
      boot checks-newest checks 256 "$backports_limit"
    fi
    ;;
  bench) boot bench bench 512 ;;
  setup-trial) boot setup-trial setup-trial 256 ;;
esac

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
