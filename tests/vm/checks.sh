# The checks of one guest boot: the stand-in library first (it needs no
# hardware, so it also proves the rig itself), then the hardware library
# against QEMU's emulated cards. Sourced by /init after the cards are bound.

# --- the stand-in library -------------------------------------------------
expect "stand-in: survey" "2 cards detected
0: CA7D0001 @ 300
1: CA7D0002 @ 320" standin cardbench-cli --cards

expect "stand-in: relative write and read back" "0+5<A5
0+5>A5
305>A5" standin cardbench-cli '0+5<A5' '0+5>00' '305>00'

run standin lorvan-waits --rounds 2 --wait 0 --wait 0 --wait-data 0 '0+1C<01CCBBAA'
check "stand-in: two plain and one data wait released by one interrupt, twice" \
  '[ "$RC" -eq 0 -a "$(count_lines "WaitForIRQ got 0")" -eq 4 -a "$(count_lines " AA BB CC")" -eq 2 ]'

if [ -e /usr/lib/libLORVAN.so.1 ]; then
  . /lib/vmtest/hardware-checks.sh
  if [ -x /usr/bin/python3 ]; then
    py_as= py_who=root
    . /lib/vmtest/python-checks.sh
  fi
  . /lib/vmtest/privilege-checks.sh
else
  echo "VMTEST NOTE no hardware library in this guest: only the stand-in was checked"
fi
