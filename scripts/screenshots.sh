#!/usr/bin/env bash
# Makes the documentation's pictures of the two windows from the real
# programs, on the stand-in cards: docs/window-linux.png (the Qt window from
# build/release under Xvfb with openbox) and docs/window-windows.png
# (cardbench.exe from build/windows-i686 under wine, in a wine prefix of its
# own with wine's X11 driver). Each window is driven as an operator would,
# with xdotool: two port commands, a data wait released by the card's
# interrupt, and two waits left pending; the picture holds the window with
# its frame. Run it again after a change to either window.
# With trace, docs/watch-trace.png: a cardbench-cli --vcd trace of card 0's
# interrupt count opened in PulseView (Debian package pulseview).
#
#   bash scripts/screenshots.sh [linux|windows|trace]...   (default: linux and windows)
#
# Needs the builds (cmake --build --preset release / windows-i686) and the
# packages of scripts/setup.sh and scripts/setup-windows.sh. Everything it
# starts (X server, window manager, wine server, programs) it stops again.
set -euo pipefail
cd "$(dirname "$0")/.."

which_windows=("$@")
((${#which_windows[@]})) || which_windows=(linux windows)
work=$(mktemp -d)
xvfb_pid='' openbox_pid='' program_pid='' wine_prefix=''
stop_all() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  if [ -n "$wine_prefix" ]; then
    WINEPREFIX=$wine_prefix timeout 30 sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
  fi
  [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM HUP
fail_name=screenshots
. "$(dirname "$0")/fail_with_logs.sh"
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/setup.sh; bash scripts/setup-windows.sh)"
done

# A display of its own, 96 dpi as the window's sizes assume, small enough
# that the window sits in the middle of the picture's surroundings.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" \
  </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=$(head -n 1 "$work/display")
export DISPLAY=:$display
openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
openbox_pid=$!

# The window's controls, in client pixels (the form's fixed layout at
# 96 dpi): the command field at the bottom of the second column and the two
# wait buttons of the third.
command_field=(184 185)
wait_button=(316 52)
wait_data_button=(316 84)

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }
run_command() {
  click "${command_field[@]}"
  xdotool key --window "$window" End
  xdotool key --window "$window" --repeat 20 BackSpace
  xdotool type --window "$window" --delay 30 "$1"
  xdotool key --window "$window" Return
  sleep 1
}

# shoot NAME PICTURE: drives the window called MainForm and saves it, frame
# included, into PICTURE.
shoot() {
  local name=$1 picture=$2
  window=$(timeout 120 xdotool search --sync --onlyvisible --name '^MainForm$' | head -n 1) ||
    fail "$name: no window named MainForm"
  sleep 2
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  run_command '300<1FF'
  run_command '0+0>0000'
  click "${wait_data_button[@]}"
  run_command '0+1C<01CCBBAA'
  click "${wait_button[@]}"
  click "${wait_button[@]}"
  sleep 1
  import -frame -window "$window" "$picture" || fail "$name: no picture"
  echo "screenshots: $picture"
}

for which in "${which_windows[@]}"; do
  case $which in
    linux)
      program=build/release/window_qt/cardbench
      [ -x "$program" ] || fail "$program is not built (cmake --build --preset release --target cardbench)"
      "$program" </dev/null >"$work/cardbench.log" 2>&1 &
      program_pid=$!
      shoot "the Qt window" docs/window-linux.png
      kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
      program_pid=
      ;;
    windows)
      bin=build/windows-i686/bin
      [ -e "$bin/cardbench.exe" ] && [ -e "$bin/LORVAN.dll" ] ||
        fail "$bin/cardbench.exe is not built (cmake --build --preset windows-i686 --target cardbench LORVAN)"
      eval "$(bash scripts/setup-windows.sh --print-env | grep -v DISPLAY)"
      wine_prefix=$PWD/build/windows-i686/wine-screenshots
      export WINEPREFIX=$wine_prefix
      # A fresh prefix booted with DISPLAY set gets wine's X11 driver; its
      # services must not hold this script's output open.
      wineserver -p </dev/null >/dev/null 2>&1 || true
      timeout 300 wine wineboot </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
      bash scripts/setup-windows.sh --fonts "$wine_prefix"
      (cd "$bin" && exec wine cardbench.exe) </dev/null >"$work/cardbench-exe.log" 2>&1 &
      program_pid=$!
      shoot "cardbench.exe" docs/window-windows.png
      kill "$program_pid" 2>/dev/null || true
      program_pid=
      ;;
    trace)
      command -v pulseview >/dev/null || fail "pulseview is missing (apt-get install pulseview)"
      # Two seconds of the count at 10 ms an interrupt: a binary counter.
      build/release/cli/cardbench-cli --watch '0+1F>00' '0+1B<01' --every 0.001 --timeout 2 \
        --vcd "$work/count.vcd" >"$work/cli.log" 2>&1 || fail "cardbench-cli --vcd failed"
      pulseview -c -D -i "$work/count.vcd" -I vcd </dev/null >"$work/pulseview.log" 2>&1 &
      program_pid=$!
      window=$(timeout 60 xdotool search --sync --onlyvisible --name 'count.vcd - PulseView' | head -n 1) ||
        fail "PulseView did not open the trace"
      sleep 4
      import -frame -window "$window" docs/watch-trace.png || fail "PulseView: no picture"
      echo "screenshots: docs/watch-trace.png"
      kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
      program_pid=
      ;;
    *) fail "unknown picture '$which' (linux, windows or trace)" ;;
  esac
done
