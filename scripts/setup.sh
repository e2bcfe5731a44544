#!/usr/bin/env bash
# Installs, with apt, whatever cardbench needs to build, test and run that
# this Debian machine does not have yet. Safe to run again: it installs only
# what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkgconf
  qt6-base-dev libgl-dev                       # the window (Qt 6 Widgets)
  libfontconfig-dev                            # the window loads the font set-up itself
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  clang libclang-rt-14-dev                     # libFuzzer and its sanitizers
  xvfb xauth xdotool fonts-liberation          # a display and input for tests, the window font
  openbox                                      # a window manager that frames the window in tests
  libxcb1-dev libxcb-damage0-dev               # tests and benchmarks watch the window over X
  dpkg-dev file                                # packaging (cpack -G DEB)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root (or install the packages above yourself)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another apt run (a second set-up, an unattended upgrade) may hold the
  # lock for a while: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi
