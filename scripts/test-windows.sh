#!/usr/bin/env bash
# The 32-bit Windows build: sets up the cross compiler and wine, builds with
# the windows-i686 preset, runs its tests as Windows programs under wine
# (the Win32 window's in-process tests and import-table checks included),
# then packs the ZIP, checks what it holds and runs cardbench-cli.exe from
# it. Every step has a time limit; any failure fails
# the run.
set -euo pipefail
cd "$(dirname "$0")/.."

script_name=test-windows
. "$(dirname "$0")/bounded.sh"

build=build/windows-i686
# Wine's server and its services outlive the programs they ran. This run
# starts them (the set-up boots the headless prefix, the end-to-end test
# boots a prefix of its own with a display) and stops both when it ends,
# passed or failed.
unpacked=
stop_wine() {
  local prefix
  for prefix in "${WINEPREFIX:-$HOME/.wine}" "$PWD/$build/wine-x11"; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$prefix timeout 30 sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
  done
  [ -z "$unpacked" ] || rm -rf "$unpacked"
}
trap stop_wine EXIT
trap 'exit 1' INT TERM HUP

bounded 2400 "setting up the Windows cross build and wine" bash scripts/setup-windows.sh
eval "$(bash scripts/setup-windows.sh --print-env)"
jobs=$(nproc)

bounded 300 "configuring windows-i686" cmake --preset windows-i686 >/dev/null
bounded 1800 "building windows-i686" cmake --build --preset windows-i686 -j "$jobs"
bounded 1800 "the windows-i686 tests under wine" ctest --preset windows-i686 --timeout 300

# The package on its own: unpacked elsewhere, the program finds the DLL
# beside it.
rm -f "$build"/cardbench-*-win32.zip
(cd "$build" && bounded 300 "packing the ZIP" cpack -G ZIP >/dev/null)
unpacked=$(mktemp -d)
bounded 60 "unpacking the ZIP" unzip -q "$build"/cardbench-*-win32.zip -d "$unpacked"
folder=$(echo "$unpacked"/cardbench-*-win32)
contents=$(cd "$folder" && ls | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "LICENSE.txt LORVAN.dll README.txt cardbench-cli.exe cardbench.exe " ] \
  || fail "the ZIP holds '$contents', not cardbench.exe, cardbench-cli.exe, LORVAN.dll, README.txt and LICENSE.txt"
survey=$(cd "$folder" && timeout 60 wine cardbench-cli.exe --cards </dev/null) \
  || fail "cardbench-cli.exe from the ZIP did not run"
expected=$'2 cards detected\n0: CA7D0001 @ 300\n1: CA7D0002 @ 320'
[ "$survey" = "$expected" ] || fail "cardbench-cli.exe from the ZIP printed: $survey"
echo "test-windows: the ZIP runs: $(echo "$survey" | head -n 1)"
