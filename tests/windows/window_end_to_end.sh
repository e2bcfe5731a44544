#!/usr/bin/env bash
# cardbench.exe end to end, as a user sees it: the real program under wine
# on a real X display (Xvfb with openbox), in a wine prefix of the test's own
# with wine's X11 driver, with the stand-in LORVAN.dll beside it, driven
# from outside its process by window_inspector.exe; then again at 120 and
# 144 dpi (wine's LogPixels), where the form must be whole: its client area
# scaled, list lines that do not overlap, captions that fit their buttons.
# At 96 dpi it also watches 0+1F>00 from the history's context menu while
# the stand-in's timer runs, and reads the Watch window's rows twice.
# Saves a screenshot at 96 dpi and one at 144 dpi (SCREENSHOT with -144dpi
# before its extension).
#
#   window_end_to_end.sh BIN_DIR WINE_PREFIX SCREENSHOT
#
# Exits 77 (skipped) when cardbench.exe is not built. Everything it starts
# (X server, window manager, wine server and programs) it stops again.
set -euo pipefail
bin=$1 prefix=$2 screenshot=$3
screenshot_144=${screenshot%.png}-144dpi.png

if [ ! -e "$bin/cardbench.exe" ]; then
  echo "SKIPPED: $bin/cardbench.exe is not built, so the window cannot be driven"
  exit 77
fi

work=$(mktemp -d)
xvfb_pid= openbox_pid= program_pid=
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_all() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  timeout 30 sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
  [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM HUP
fail_name=FAILED
fail_log_lines=40
. "$(dirname "$0")/../../scripts/fail_with_logs.sh"
. "$(dirname "$0")/../../scripts/wine_dpi.sh"

# A display of its own, large enough for the form at 144 dpi. Wine takes
# its DPI from its own registry (LogPixels), not from the X server.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -dpi 96 -nolisten tcp 3>"$work/display" \
  </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
openbox_pid=$!

# A fresh prefix booted with DISPLAY set gets wine's X11 driver. Wine's
# services must not inherit this script's output: a test runner would wait
# for them.
if [ ! -e "$prefix/system.reg" ]; then
  echo "booting the wine prefix $prefix (X11 driver)"
else
  echo "starting wine in $prefix"
fi
wineserver -p </dev/null >/dev/null 2>&1 || true   # already running: nothing to do
timeout 180 wine wineboot </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
bash "$(dirname "$0")/../../scripts/setup-windows.sh" --fonts "$prefix" || fail "no fonts for the prefix"

inspect() {
  timeout 120 wine "$bin/window_inspector.exe" 2>"$work/inspector.log" | tr -d '\r'
}

# The form whole at the DPI it runs at: its client area, and each list's
# lines and each button's caption measured with the control's own font.
check_whole() {
  local dpi=$1 client=$2 report=$3 control
  grep -qx "client $client" <<<"$report" || fail "at $dpi dpi the client area is not $client: $report"
  for control in CardList IOList IRQWaitButton IRQWaitDataButton; do
    grep -q "^fit $control .* ok\$" <<<"$report" || fail "at $dpi dpi $control is not whole: $report"
  done
}

# Closes the form as a user would; it must end with exit status 0.
close_program() {
  local closing status=0
  closing=$(printf 'form 10000\nclose 20000\n' | inspect)
  [ "$(tail -n 1 <<<"$closing")" = "form closed" ] || fail "closing the form: $closing"
  timeout 30 tail --pid="$program_pid" -f /dev/null || fail "cardbench.exe still runs after its form closed"
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "cardbench.exe ended with exit status $status"
  echo "cardbench.exe ended with exit status 0"
}

set_wine_dpi 96

(cd "$bin" && exec wine cardbench.exe) </dev/null >"$work/cardbench.log" 2>&1 &
program_pid=$!

report=$(inspect <<'COMMANDS'
form 60000
font
await-text ResultMemo 10000 2 cards detected
client
fit CardList
fit IOList
fit IRQWaitButton
fit IRQWaitDataButton
text ResultMemo
lines CardList
type IOEdit 300<5A
enter IOEdit
await-lines IOList 1 10000
type IOEdit 300>00
enter IOEdit
await-lines IOList 2 10000
double-click IOList 1
await-lines IOList 3 10000
type IOEdit 30Z<00
enter IOEdit
box 10000
box-ok 10000
lines IOList
text IOEdit
type IRQCardEdit 0
click IRQWaitButton
await-text WaitLabel 10000 TWaitThread
click IRQWaitDataButton
await-text WaitLabel 10000 TWaitDataThread
type IOEdit 0+1C<01CCBBAA
enter IOEdit
await-lines IOList 4 10000
await-text ResultMemo 10000 AA BB CC
await-text WaitLabel 10000 No Waiting
text ResultMemo
COMMANDS
)
echo "$report"

# Each line the inspector must have reported, in this order.
expected=$(cat <<'EXPECTED'
form found
font MS Sans Serif height 13 raster
text ResultMemo 2 cards detected\r\n
lines CardList 2
line CardList 0 0: CA7D0001 @ 300
line CardList 1 1: CA7D0002 @ 320
line IOList 0 300<5A
line IOList 1 300>5A
line IOList 2 300>5A
box caption cardbench
box text '$30Z' is not a valid integer value.
box icon stop
box owner MainForm
box form disabled
box closed
lines IOList 3
text IOEdit 30Z<00
text WaitLabel Waiting:\r\nTWaitThread\r\n
text WaitLabel Waiting:\r\nTWaitThread\r\nTWaitDataThread\r\n
line IOList 3 0+1C<01CCBBAA
text WaitLabel No Waiting
EXPECTED
)
rest=$report
while IFS= read -r line; do
  case "$rest" in
    *"$line"*) rest=${rest#*"$line"} ;;
    *) fail "the inspector did not report, in order: '$line'" ;;
  esac
done <<<"$expected"
# The last memo text: both waits reported, the card count still there.
memo=$(grep '^text ResultMemo ' <<<"$report" | tail -n 1)
for want in '2 cards detected' 'WaitForIRQ got 0' 'WaitForIRQData got 0\r\nLo the data:\r\n AA BB CC\r\n'; do
  case "$memo" in *"$want"*) ;; *) fail "ResultMemo lacks '$want': $memo" ;; esac
done

import -window root "$screenshot" || fail "no screenshot"
echo "screenshot: $screenshot"

check_whole 96 "739 196" "$report"

# The Watch window: the stand-in's timer raises card 0's interrupt every
# 50 ms and its port 1F counts them; watched from the history's context
# menu, its row read twice from outside must show the count growing.
watching=$(inspect <<'COMMANDS'
form 10000
type IOEdit 0+1B<05
enter IOEdit
await-lines IOList 5 10000
type IOEdit 0+1F>00
enter IOEdit
await-lines IOList 6 10000
context-menu IOList 5 10000
menu-choose 0 10000
watch 10000
watch-rows
sleep 2000
watch-rows
type IOEdit 0+1B<00
enter IOEdit
await-lines IOList 7 10000
COMMANDS
)
echo "$watching"
for line in 'menu open' 'menu closed' 'watch found Watch' 'watch-rows 1'; do
  grep -qx "$line" <<<"$watching" || fail "the Watch window's run lacks '$line': $watching"
done
mapfile -t rows < <(grep '^watch-row 0 ' <<<"$watching")
[ "${#rows[@]}" -eq 2 ] || fail "the Watch row was not read twice: $watching"
# The cells: the answer, the value, the bits, the bits just changed, the count.
row_pattern='^watch-row 0 0\+1F>[0-9A-F]{2} \| [0-9A-F]{2} \| [01 ]+ \| .* \| ([0-9]+)$'
counts=()
for row in "${rows[@]}"; do
  [[ $row =~ $row_pattern ]] || fail "the Watch row does not read as 0+1F>.. | value | bits | changed | changes: '$row'"
  counts+=("${BASH_REMATCH[1]}")
done
[ "${rows[0]}" != "${rows[1]}" ] || fail "the Watch row did not change in 2 s: '${rows[0]}'"
[ "${counts[1]}" -gt "${counts[0]}" ] || fail "the Watch row's change count did not grow: '${rows[0]}', then '${rows[1]}'"
echo "the Watch row changed: '${rows[0]}', then '${rows[1]}'"
close_program

# At 125 % and 150 %: the form's sizes scaled as Windows' MulDiv rounds.
for scaled in "120 924 245" "144 1109 294"; do
  read -r dpi width height <<<"$scaled"
  set_wine_dpi "$dpi"
  (cd "$bin" && exec wine cardbench.exe) </dev/null >"$work/cardbench.log" 2>&1 &
  program_pid=$!
  report=$(inspect <<'COMMANDS'
form 60000
await-text ResultMemo 10000 2 cards detected
type IOEdit 300<5A
enter IOEdit
await-lines IOList 1 10000
type IOEdit 300>00
enter IOEdit
await-lines IOList 2 10000
click IRQWaitButton
await-text WaitLabel 10000 TWaitThread
client
fit CardList
fit IOList
fit IRQWaitButton
fit IRQWaitDataButton
COMMANDS
)
  echo "--- at $dpi dpi"
  echo "$report"
  check_whole "$dpi" "$width $height" "$report"
  if [ "$dpi" = 144 ]; then
    import -window root "$screenshot_144" || fail "no screenshot at 144 dpi"
    echo "screenshot at 144 dpi: $screenshot_144"
  fi
  close_program
done
# The prefix back at 96 dpi, as the start-up benchmark that shares it expects.
set_wine_dpi 96
