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
  x11-utils dbus-bin at-spi2-core              # a session bus and the accessibility bus in tests
  python3-gi gir1.2-atspi-2.0                  # tests read the window as a screen reader does
  libxcb1-dev libxcb-damage0-dev               # tests and benchmarks watch the window over X
  dpkg-dev file                                # packaging (cpack -G DEB)
  groff-base lintian                           # manual pages checked, packages checked
  python3-dev python3-pytest python3-pytest-asyncio python3-hypothesis mypy   # the Python module and its tests
  python3-wheel python3-venv                   # its wheel, installed into a venv in a test
  sigrok-cli                                   # tests read cardbench-cli's --vcd traces back
)

. "$(dirname "$0")/apt_install.sh"
install_missing setup -- "${packages[@]}"
