# The cardbench Python module on the hardware library, against cardbench-cli
# in the same boot: the survey, a UART interrupt's data bytes, the
# interrupts of a GIL stall against the UIO node's own count, and the last
# driver wait left by a block. Sourced twice: by checks.sh as root (py_as
# empty) and by privilege-checks.sh as a member through lorvan-run (py_as
# "as_member $launcher"), with py_who naming which. Card 2 is the
# pci-serial UART in both cards.conf files; cards.sh has named it.

py_steps="/usr/bin/python3 /lib/vmtest/python_checks.py"
uart_uio=$(basename "$(uio_node 1b36 0002)")

# --- the survey ----------------------------------------------------------------
run $py_as cardbench-cli --cards
cli_cards=$OUT
run $py_as $py_steps survey
check "python ($py_who): bench.survey_lines() is cardbench-cli --cards, line for line" \
  '[ "$RC" -eq 0 ] && [ "$OUT" = "$cli_cards" ] && has_line "2: 1B360002 @ $uart"'

# --- a transmitter interrupt with data -------------------------------------
run $py_as cardbench-cli --timeout 10 --wait-data 2 $uart_thre
cli_data=$(printf '%s\n' "$OUT" | grep -E '^( [0-9A-F]{2}){3}$')
run $py_as $py_steps wait-data 2
check "python ($py_who): the UART's interrupt with data=True carries cardbench-cli --wait-data's bytes" \
  '[ "$RC" -eq 0 ] && [ "$cli_data" = " 02 60 5A" ] && has_line "sequence 0" && has_line "$cli_data"'

# --- a GIL stall ----------------------------------------------------------------
# stall_field TEXT: the number after TEXT in the step's report.
stall_field() { printf '%s\n' "$OUT" | sed -n "s/.*$1 \([0-9][0-9]*\).*/\1/p" | head -n 1; }
run $py_as $py_steps stall 2 "$uart_uio"
echo "VMTEST NOTE python ($py_who) subscribed: $(printf '%s\n' "$OUT" | head -n 1)"
raised=$(stall_field raised) caught=$(stall_field caught) delivered=$(stall_field delivered) counted=$(stall_field counted)
check "python ($py_who): during a 1 s GIL stall the events delivered are the UIO node's own count, no gap" \
  '[ "$RC" -eq 0 ] && [ -n "$delivered" ] && [ "$delivered" = "$counted" ] &&
   has_line "sequence gaps 0, dropped 0, first sequence 0" &&
   [ "${raised:-0}" -ge 20 ] && [ $((caught * 4)) -ge $((raised * 3)) ]'
# The control: a wait loop in a Python thread (ctypes) has to take the
# interpreter lock back before each re-arm, and misses what the stall holds.
run $py_as $py_steps stall-ctypes 2 "$uart_uio"
echo "VMTEST NOTE python ($py_who) ctypes loop: $(printf '%s\n' "$OUT" | head -n 1)"
raised=$(stall_field raised) caught=$(stall_field caught)
check "python ($py_who): control: a ctypes WaitForIRQ loop misses most interrupts of the same stall" \
  '[ "$RC" -eq 0 ] && has_line "statuses [0]" && [ "${raised:-0}" -ge 20 ] && [ $((caught * 4)) -le "$raised" ]'

# --- the last driver wait of a block ---------------------------------------
# leave_block kick|no-kick: the step leaves a block and holds; meanwhile
# another program waits on the card (OTHER_* keep what it got); then the
# step ends its pending wait and exits (OUT, RC its own).
leave_block() {
  rm -f /tmp/py-hold
  mkfifo /tmp/py-hold
  $py_as $py_steps leave 2 "$1" </tmp/py-hold >/tmp/py-leave.out 2>/tmp/py-leave.err &
  leaver=$!
  exec 3>/tmp/py-hold
  for i in $(seq 200); do
    grep -q '^left the block' /tmp/py-leave.out && break
    sleep 0.1
  done
  run $py_as cardbench-cli --timeout 5 --wait 2 $uart_thre
  OTHER_OUT=$OUT OTHER_RC=$RC
  exec 3>&-
  wait $leaver
  RC=$?
  RAN="(background) $py_steps leave 2 $1; meanwhile cardbench-cli --wait 2 got: $OTHER_OUT (exit $OTHER_RC)"
  OUT=$(cat /tmp/py-leave.out)
  ERR=$(cat /tmp/py-leave.err)
  rm -f /tmp/py-hold
}
leave_block kick
check "python ($py_who): after a block left with kick, another program's cardbench-cli --wait is served (no 14)" \
  '[ "$RC" -eq 0 ] && has_line "left the block after sequence 0; driver waits pending 0" &&
   [ "$OTHER_RC" -eq 0 ] && printf "%s\n" "$OTHER_OUT" | grep -qxF "WaitForIRQ got 0"'
leave_block no-kick
check "python ($py_who): control: without kick the last wait stays pending, another program's wait gets 14" \
  '[ "$RC" -eq 0 ] && has_line "left the block after sequence 0; driver waits pending 1" &&
   has_line "then ended: True; driver waits pending 0" &&
   printf "%s\n" "$OTHER_OUT" | grep -qxF "WaitForIRQ got 14"'
