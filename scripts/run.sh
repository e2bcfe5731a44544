#!/usr/bin/env bash
# Sets up, builds and starts cardbench on the stand-in card library.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target cardbench
exec build/release/window_qt/cardbench
