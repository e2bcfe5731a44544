#!/usr/bin/env bash
# Start-up of cardbench.exe (with the stand-in LORVAN.dll) against a minimal
# Win32 form with the same twelve controls and no logic, both under wine on
# one Xvfb server, alternating, until each form ("MainForm") is mapped.
# The ratio is to the minimal form (listed last); the goal is at most 1.2.
# Usage: bench/window_win32/run_startup_bench.sh [RUNS]   (default 15 runs each)
set -euo pipefail
cd "$(dirname "$0")/../.."
eval "$(bash scripts/setup-windows.sh --print-env)"
windows=build/windows-i686
cmake --build "$windows" --target minimal_window >/dev/null
[ -e "$windows/bin/cardbench.exe" ] || { echo "build cardbench.exe first (cmake --build $windows)" >&2; exit 1; }
[ -d build/release ] || cmake --preset release >/dev/null
cmake --build build/release --target wine_startup_bench >/dev/null

# The end-to-end test's prefix: wine's X11 driver and its fonts. Booted
# here if the test has not run yet.
export WINEPREFIX=$PWD/$windows/wine-x11
work=$(mktemp -d)
stop() {
  timeout 30 sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
# The wine server stays up between runs, as it does in a desktop session.
wineserver -p </dev/null >/dev/null 2>&1
timeout 180 wine wineboot </dev/null >/dev/null 2>&1
bash scripts/setup-windows.sh --fonts "$WINEPREFIX"
build/release/bench/window_win32/wine_startup_bench "${1:-15}" MainForm \
  "$windows/bin/cardbench.exe" "$windows/bin/minimal_window.exe"
