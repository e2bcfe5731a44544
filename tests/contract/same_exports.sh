#!/bin/sh
# Both libLORVAN builds must export exactly the same symbols, and nothing
# else, under the same soname. Usage: same_exports.sh LIB_A LIB_B
set -eu
exports() { nm -D --defined-only "$1" | awk '{print $3}' | sort; }
soname() { objdump -p "$1" | awk '$1 == "SONAME" {print $2}'; }
a=$(exports "$1"); b=$(exports "$2")
if [ "$a" != "$b" ]; then
  echo "exported symbols differ:"; printf '%s\n' "$a" > "${TMPDIR:-/tmp}/exports.$$.a"
  printf '%s\n' "$b" | diff "${TMPDIR:-/tmp}/exports.$$.a" - || true
  rm -f "${TMPDIR:-/tmp}/exports.$$.a"; exit 1
fi
if [ "$(soname "$1")" != libLORVAN.so.1 ] || [ "$(soname "$2")" != libLORVAN.so.1 ]; then
  echo "sonames: $(soname "$1") $(soname "$2"), both must be libLORVAN.so.1"; exit 1
fi
n=$(printf '%s\n' "$a" | wc -l)
[ "$n" -eq 17 ] || { echo "expected the 17 LORVAN functions, found $n:"; printf '%s\n' "$a"; exit 1; }
echo "both export the same $n functions as libLORVAN.so.1"
