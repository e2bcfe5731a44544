#!/usr/bin/env bash
# Makes the documentation's pictures of the Win32 Watch window: cardbench.exe
# from build/windows-i686 under wine (X11 driver, wine's bitmap MS Sans
# Serif) on the stand-in cards, with sixteen reads watched from the
# history's context menu while card 0's timer makes port 1F count. Two
# screens, each a picture of the whole screen, so that where the Watch
# window opens shows:
#   docs/watch-windows.png        1366 x 768 at 96 dpi (a small laptop)
#   docs/watch-windows-144dpi.png 1920 x 1080 at 144 dpi (150 %)
#
#   bash scripts/watch-screenshots-windows.sh
#
# Needs the Windows build (cmake --build --preset windows-i686) and the
# packages of scripts/setup-windows.sh. Everything it starts (X server,
# window manager, wine server, programs) it stops again.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/windows-i686/bin
for program in cardbench.exe LORVAN.dll window_inspector.exe; do
  [ -e "$bin/$program" ] || { echo "watch-screenshots: $bin/$program is not built" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid='' openbox_pid='' program_pid=''
eval "$(bash scripts/setup-windows.sh --print-env | grep -v DISPLAY)"
export WINEPREFIX=$PWD/build/windows-i686/wine-screenshots
stop_display() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  program_pid=
  timeout 30 sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
  [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  openbox_pid='' xvfb_pid=''
}
trap 'stop_display; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
fail_name=watch-screenshots
. "$(dirname "$0")/fail_with_logs.sh"
. "$(dirname "$0")/wine_dpi.sh"

# The commands typed: card 0's timer on, then sixteen reads, a word and a
# long among them. Each answer is a history line to watch.
reads=('0+10>00' '0+11>00' '0+12>00' '0+13>00' '0+14>00' '0+15>00' '0+16>00' '0+17>00'
       '0+18>00' '0+19>00' '0+1A>00' '0+1B>00' '0+1C>00000000' '0+1D>00' '0+1E>0000' '0+1F>00')
commands() {
  echo "form 60000"
  echo "type IOEdit 0+1B<05"
  echo "enter IOEdit"
  echo "await-lines IOList 1 10000"
  local line=1
  for read in "${reads[@]}"; do
    echo "type IOEdit $read"
    echo "enter IOEdit"
    line=$((line + 1))
    echo "await-lines IOList $line 10000"
  done
  for ((i = 1; i <= ${#reads[@]}; i++)); do
    echo "context-menu IOList $i 10000"
    echo "menu-choose 0 10000"
  done
  echo "watch 10000"
  echo "sleep 1500"
  echo "watch-rows"
}

# shoot WIDTH HEIGHT DPI PICTURE
shoot() {
  local width=$1 height=$2 dpi=$3 picture=$4
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -dpi "$dpi" -nolisten tcp 3>"$work/display" \
    </dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -n 1 "$work/display")
  rm -f "$work/display"
  openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  # A fresh prefix booted with DISPLAY set gets wine's X11 driver.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  timeout 300 wine wineboot </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
  bash scripts/setup-windows.sh --fonts "$WINEPREFIX"
  set_wine_dpi "$dpi"
  (cd "$bin" && exec wine cardbench.exe) </dev/null >"$work/cardbench.log" 2>&1 &
  program_pid=$!
  local report
  report=$(commands | timeout 300 wine "$bin/window_inspector.exe" 2>"$work/inspector.log" | tr -d '\r')
  grep -qx "watch-rows ${#reads[@]}" <<<"$report" || fail "at $dpi dpi the Watch window lacks its rows: $report"
  import -window root "$picture" || fail "no picture"
  echo "watch-screenshots: $picture"
  stop_display
}

shoot 1366 768 96 docs/watch-windows.png
shoot 1920 1080 144 docs/watch-windows-144dpi.png
