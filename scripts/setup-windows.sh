#!/usr/bin/env bash
# Prepares this Debian machine to build cardbench for 32-bit Windows and to
# run the result under wine:
#   1. the MinGW-w64 cross compiler (posix thread model) and wine, with
#      wine's own fonts (its bitmap "MS Sans Serif", the window's font), and
#      a virtual X display with a window manager and a screenshot tool for
#      the window's end-to-end test;
#   2. QEMU 10's user-mode emulator from the backports suite, unpacked into a
#      folder of its own, registered as the binfmt_misc handler for i386 ELF
#      programs: the kernel here runs no 32-bit code, so the 32-bit half of
#      wine runs emulated. Debian 12's own QEMU (7.2) cannot run wine;
#   3. a headless wine, booted and kept running, so that no test is the one
#      that starts wine's services (they would hold CTest's output pipe open).
# Every step is bounded in time; a failing step stops the run with a message.
# Safe to run again: what is already in place is checked and left alone.
#
# Source this file's environment for the tests with:
#   eval "$(bash scripts/setup-windows.sh --print-env)"
# and give another wine prefix wine's fonts with:
#   bash scripts/setup-windows.sh --fonts PREFIX
set -euo pipefail

qemu_dir=${CARDBENCH_QEMU_DIR:-/opt/cardbench/qemu-user}
qemu_suite_suffix=-backports
qemu_min_major=10
binfmt=/proc/sys/fs/binfmt_misc

wine_env() {
  echo "export WINEDEBUG=-all"
  echo "export WINEDLLOVERRIDES='mscoree,mshtml='"
  echo "unset DISPLAY"
}
if [ "${1:-}" = "--print-env" ]; then
  wine_env
  exit 0
fi
eval "$(wine_env)"

say() { printf 'setup-windows: %s\n' "$*"; }
script_name=setup-windows
. "$(dirname "$0")/bounded.sh"
. "$(dirname "$0")/suite_apt.sh"

# wine_fonts PREFIX: copies the fonts of fonts-wine into the prefix's
# Windows font folder (newer files only).
wine_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp -u -p /usr/share/wine/fonts/* "$fonts/" || fail "could not copy wine's fonts into $fonts"
}
if [ "${1:-}" = "--fonts" ]; then
  wine_fonts "${2:?usage: setup-windows.sh --fonts PREFIX}"
  exit 0
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

[ "$(id -u)" -eq 0 ] || fail "run as root: it installs packages and registers a binfmt_misc handler"
export DEBIAN_FRONTEND=noninteractive
apt_wait=(-o DPkg::Lock::Timeout=600)

# --- 1. cross compiler and wine --------------------------------------------
# fonts-wine is only a recommendation of wine's, which --no-install-recommends
# leaves out; without it wine draws the window's "MS Sans Serif" with an
# anti-aliased substitute of another size.
packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 wine64 fonts-wine
          xvfb xauth openbox imagemagick)
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if ((${#missing[@]})); then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture (wine's 32-bit half)"
    bounded 60 "dpkg --add-architecture i386" dpkg --add-architecture i386
  fi
  say "installing ${missing[*]}"
  bounded 900 "apt-get update" apt-get "${apt_wait[@]}" update -qq
  # The i386 libglib post-install step prints "Exec format error" here (no
  # 32-bit code runs before QEMU is registered); console programs do not
  # need it.
  bounded 1500 "installing ${missing[*]}" \
    apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-dlltool i686-w64-mingw32-objdump wine wineserver \
            Xvfb openbox import; do
  command -v "$tool" >/dev/null || fail "$tool is missing after the installation"
done
[ -e /usr/share/wine/fonts/sserife.fon ] || fail "wine's bitmap MS Sans Serif (fonts-wine) is missing"

# --- 2. QEMU user-mode emulator for i386 -----------------------------------
qemu=$qemu_dir/usr/bin/qemu-i386
qemu_ok() {
  local major
  major=$("$qemu" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [ -n "$major" ] && [ "$major" -ge "$qemu_min_major" ]
}
if ! qemu_ok; then
  . /etc/os-release
  codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
  suite=$codename$qemu_suite_suffix
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' EXIT
  suite_apt setup-windows "$suite" "$apt_dir" || exit 1
  say "fetching qemu-user from $suite"
  bounded 600 "apt-get update for $suite" apt-get "${apt_tmp[@]}" update -qq
  version=$(apt-cache "${apt_tmp[@]}" policy qemu-user | sed -n 's/^  Candidate: //p')
  [ -n "$version" ] && dpkg --compare-versions "$version" ge "1:$qemu_min_major" \
    || fail "$suite offers qemu-user '${version:-none}', QEMU $qemu_min_major or newer is needed"
  (cd "$apt_dir" && bounded 600 "downloading qemu-user $version" \
     apt-get "${apt_tmp[@]}" download "qemu-user=$version")
  rm -rf "$qemu_dir"
  mkdir -p "$qemu_dir"
  bounded 120 "unpacking qemu-user" dpkg-deb -x "$apt_dir"/qemu-user_*.deb "$qemu_dir"
  rm -rf "$apt_dir"
  trap - EXIT
  qemu_ok || fail "$qemu is missing, does not run or is older than QEMU $qemu_min_major"
fi

# The standard qemu-i386 registration: magic and mask of an i386 ELF
# executable. F: the kernel opens the emulator now, so it also serves
# programs run inside other mount namespaces.
if [ ! -e "$binfmt/register" ]; then
  bounded 30 "mounting binfmt_misc" mount -t binfmt_misc binfmt_misc "$binfmt"
fi
entry=$binfmt/qemu-i386
if [ -e "$entry" ] && ! { grep -qx enabled "$entry" && grep -qx "interpreter $qemu" "$entry"; }; then
  say "replacing the i386 handler: $(sed -n 's/^interpreter //p' "$entry")"
  echo -1 >"$entry" || fail "could not remove the old qemu-i386 binfmt_misc entry"
fi
if [ ! -e "$entry" ]; then
  say "registering $qemu for i386 programs"
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:$qemu:F" >"$binfmt/register" \
    || fail "could not register qemu-i386 with binfmt_misc"
fi

# --- 3. wine, headless and persistent --------------------------------------
# The prefix is wine's default 64-bit one: its services run natively, only
# the 32-bit test programs are emulated. The first boot takes about 20 s.
say "starting wine"
wineserver -p >/dev/null 2>&1 </dev/null || true   # already running: nothing to do
bounded 300 "booting wine (wineboot)" sh -c 'wine wineboot </dev/null >/dev/null 2>&1'
# Windows without a display: wine's null graphics driver. Its desktop reads
# the setting when it starts, so a change restarts wine.
drivers='HKCU\Software\Wine\Drivers'
if ! wine reg query "$drivers" /v Graphics </dev/null 2>/dev/null | grep -q 'REG_SZ *null'; then
  say "selecting wine's null graphics driver"
  bounded 60 "setting wine's graphics driver" \
    sh -c "wine reg add '$drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1"
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wineserver -p >/dev/null 2>&1 </dev/null || true
  bounded 300 "restarting wine" sh -c 'wine wineboot </dev/null >/dev/null 2>&1'
fi
# Wine's own fonts, its bitmap "MS Sans Serif" among them, into the prefix:
# the 32-bit half of this wine looks for them beside itself, where Debian
# does not put them, and falls back to an anti-aliased substitute.
wine_fonts "${WINEPREFIX:-$HOME/.wine}"
bounded 60 "running a 32-bit Windows program under wine" \
  sh -c 'wine C:/windows/syswow64/cmd.exe /c exit 0 </dev/null >/dev/null 2>&1'
say "ready: $(i686-w64-mingw32-g++-posix -dumpversion) cross compiler, $(wine --version), $("$qemu" --version | head -n 1)"
