# What a program started by a program of lorvan-run's sees, and what that
# program holds: run through lorvan-waits' --before and --between-rounds
# (sh -c, so the program is the first lorvan-waits among the ancestors).
#   sh helper-probe.sh LABEL          "LABEL: program sockets 1, child sockets 0, variable unset"
#   sh helper-probe.sh --kill-helper  ends the program's helper (named lorvan-run, a session of its own)
program=$$
while [ "$program" -gt 1 ] && [ "$(cat /proc/$program/comm 2>/dev/null)" != lorvan-waits ]; do
  program=$(cut -d' ' -f4 /proc/$program/stat 2>/dev/null || echo 1)
done
sockets() {
  n=0
  for f in /proc/$1/fd/*; do
    case "$(readlink "$f" 2>/dev/null)" in socket:*) n=$((n + 1)) ;; esac
  done
  echo $n
}
if [ "$1" = --kill-helper ]; then
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm state parent rest < "$stat" 2>/dev/null || continue
    [ "$comm" = "(lorvan-run)" ] && [ "$(cut -d' ' -f6 "$stat")" = "$pid" ] && kill -9 "$pid" && echo "helper $pid ended"
  done
  exit 0
fi
echo "$1: program sockets $(sockets "$program"), child sockets $(sockets $$), variable ${LORVAN_INTX_HELPER:-unset}"
