#!/usr/bin/env bash
# Start-up of cardbench (with the stand-in driver library) against a Qt
# window showing one line of text (with cardbench's font set-up, then plain)
# and an empty Qt window, side by side on one Xvfb server: until each window
# is mapped and until its first frame is drawn. Ratios are to the empty
# window (listed last).
# Usage: bench/window/run_startup_bench.sh [RUNS]   (default 60 runs each)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/release
cmake --build "$build" --target cardbench label_window_font_loader label_window empty_window window_startup_bench >/dev/null
exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$build/bench/window/window_startup_bench" "${1:-60}" \
  "$build/window_qt/cardbench" "$build/bench/window/label_window_font_loader" \
  "$build/bench/window/label_window" "$build/bench/window/empty_window"
