#!/bin/sh
# A library planted in the caller's directory, or in $ORIGIN/../lib beside
# a copy of lorvan-run, is not loaded by lorvan-run given its capabilities
# and started by another uid from that directory. First shown to work on a
# program with an empty RUNPATH entry given the same capabilities (glibc's
# secure mode does not stop it), and on one with $ORIGIN/../lib.
# Needs root (setcap, another uid); skipped (77) otherwise.
# Usage: planted_library_test.sh lorvan-run C-COMPILER
set -u
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
cc=$2
. "$(dirname "$0")/checks.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
multiarch=$("$cc" -print-multiarch 2>/dev/null)
mkdir -p "$dir/bin" "$dir/lib/$multiarch" "$dir/caller"

# The planted libraries (plant_library.sh): a program that loads them runs.
libdir=$(dirname "$(readlink -f "$("$cc" -print-file-name=libgcc_s.so.1)")")
sh "$here/plant_library.sh" "$cc" "$dir/caller" "$libdir" libgcc_s.so.1 libstdc++.so.6 || exit 1
for lib in "$dir/lib" "$dir/lib/$multiarch"; do
  cp "$dir/caller/libgcc_s.so.1" "$dir/caller/libstdc++.so.6" "$lib/"
done

# Two plain programs that need libgcc_s.so.1 and search, with capabilities.
echo 'int main(void) { return 0; }' > "$dir/main.c"
"$cc" -o "$dir/bin/empty-entry" "$dir/main.c" -Wl,--no-as-needed -lgcc_s -Wl,--enable-new-dtags -Wl,-rpath,: || exit 1
"$cc" -o "$dir/bin/origin-lib" "$dir/main.c" -Wl,--no-as-needed -lgcc_s -Wl,--enable-new-dtags '-Wl,-rpath,$ORIGIN/../lib' || exit 1
cp "$1" "$dir/bin/lorvan-run"
chmod -R a+rX "$dir"
for program in empty-entry origin-lib lorvan-run; do
  if ! setcap cap_dac_override,cap_sys_rawio=p "$dir/bin/$program" 2>/dev/null; then
    echo "skipped: cannot give programs file capabilities here"
    exit 77
  fi
done
as_nobody() { (cd "$dir/caller" && setpriv --reuid=65534 --regid=65534 --clear-groups "$@"); }

as_nobody "$dir/bin/empty-entry" > "$dir/out" 2>&1
cat "$dir/out"
check "an empty RUNPATH entry loads the caller's library, capabilities and all" \
  grep -q "^PLANTED library ran in uid 65534, CapPrm:.*20002$" "$dir/out"
# glibc's secure mode ignores $ORIGIN outside its trusted directories, so
# this one is shown without capabilities: the loader does look there.
rm "$dir/caller/libgcc_s.so.1"
setcap -r "$dir/bin/origin-lib"
as_nobody "$dir/bin/origin-lib" > "$dir/out" 2>&1
cat "$dir/out"
check "\$ORIGIN/../lib loads the library planted beside the program" \
  grep -q "^PLANTED library ran in uid 65534" "$dir/out"
cp "$dir/lib/libgcc_s.so.1" "$dir/caller/"

as_nobody "$dir/bin/lorvan-run" /bin/echo started > "$dir/out" 2>&1
cat "$dir/out"
check "lorvan-run loads neither, in the caller's directory or in \$ORIGIN/../lib" \
  sh -c "grep -qx started '$dir/out' && ! grep -q PLANTED '$dir/out'"

end_checks
