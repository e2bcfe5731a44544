#!/usr/bin/env bash
# The Watch window end to end, as a screen reader user meets it: a private
# X server with Openbox, a private session bus with the accessibility bus
# and its registry, then watch_screen_reader.py drives the program with real
# input and reads it through AT-SPI only.
# Usage: watch_screen_reader.sh CARDBENCH_PROGRAM
# Exit 77 (a skip) only where this machine lacks a piece of the rig.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $* (scripts/setup.sh installs it)"; exit 77; }

# The distribution's Python, which has the GObject bindings.
python=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[[ -n $python ]] || skip "needs python3-gi and gir1.2-atspi-2.0"
for tool in Xvfb openbox xdotool xprop dbus-run-session; do
  command -v "$tool" >/dev/null || skip "needs $tool"
done
launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || skip "needs at-spi2-core ($launcher)"

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The X server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" \
  </dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
# Openbox is ready once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# Everything on the session bus dies with dbus-run-session: the
# accessibility bus launcher and, on that bus, the registry.
dbus-run-session -- bash -c '
  "$1" --launch-immediately >/dev/null 2>&1 &
  "$2" "$3" "$4"
' rig "$launcher" "$python" "$here/watch_screen_reader.py" "$program"
