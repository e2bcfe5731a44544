#!/bin/sh
# Builds the Debian packages of a configured and built tree with CPack, in a
# temporary directory, and checks what users get: one package for the
# programs, one runtime package per libLORVAN build holding only the
# versioned library in its own directory, and maintainer scripts that
# register and withdraw it as an alternative for libLORVAN.so.1; lorvan-run
# with its group, mode and capabilities set by the hardware package at every
# install and upgrade; the programs started through it by scripts, and
# never given a capability themselves.
# Usage: deb_packages_test.sh BUILD_DIR MULTIARCH
set -u
build=$1
multiarch=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
check() {
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
lib=/usr/lib/$multiarch
alt=libLORVAN.so.1-$multiarch

for build_name in standin hardware; do
  deb=$(ls "$out"/liblorvan1-"$build_name"_*.deb 2>/dev/null)
  check "liblorvan1-$build_name package built" [ -n "$deb" ]
  [ -n "$deb" ] || continue
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | grep LORVAN)
  check "$build_name: only the versioned library, in its own directory" \
    [ "$files" = "./usr/lib/$multiarch/lorvan-$build_name/libLORVAN.so.1" ]
  check "$build_name: soname libLORVAN.so.1" sh -c \
    "dpkg-deb --fsys-tarfile '$deb' | tar -xO .$lib/lorvan-$build_name/libLORVAN.so.1 > '$out/lib.so' &&
     objdump -p '$out/lib.so' | grep -q 'SONAME *libLORVAN.so.1\$'"
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst > "$out/postinst"
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./prerm > "$out/prerm"
  check "$build_name: postinst registers the alternative" \
    grep -q "update-alternatives --install $lib/libLORVAN.so.1 $alt *\\\\\$" "$out/postinst"
  check "$build_name: ... pointing at its library" grep -q "$lib/lorvan-$build_name/libLORVAN.so.1 [0-9]" "$out/postinst"
  check "$build_name: prerm withdraws it" \
    grep -q "update-alternatives --remove $alt $lib/lorvan-$build_name/libLORVAN.so.1" "$out/prerm"
  check "$build_name: provides liblorvan1" [ "$(dpkg-deb -f "$deb" Provides)" = liblorvan1 ]
  if [ "$build_name" = hardware ]; then
    check "hardware: lorvan-run and lorvan-udev-rules" sh -c \
      "dpkg-deb -c '$deb' | grep -q ' ./usr/bin/lorvan-run\$' && dpkg-deb -c '$deb' | grep -q ' ./usr/sbin/lorvan-udev-rules\$'"
    check "hardware: postinst sets lorvan-run's group and mode through dpkg-statoverride" \
      grep -q "dpkg-statoverride --update --add root lorvan 0750 /usr/bin/lorvan-run" "$out/postinst"
    check "hardware: ... then its two capabilities, permitted only, at every configure" sh -c \
      "grep -A100 'dpkg-statoverride --update' '$out/postinst' | grep -q '^    setcap cap_dac_override,cap_sys_rawio=p /usr/bin/lorvan-run '"
    check "hardware: needs setcap" sh -c "dpkg-deb -f '$deb' Depends | grep -q libcap2-bin"
  else
    check "$build_name: no privileged part" sh -c "! grep -q -e setcap -e statoverride '$out/postinst'"
  fi
done

deb=$(ls "$out"/cardbench_*.deb 2>/dev/null)
check "cardbench package built" [ -n "$deb" ]
if [ -n "$deb" ]; then
  check "cardbench: no libLORVAN of its own" sh -c "! dpkg-deb -c '$deb' | grep -q LORVAN"
  check "cardbench: needs one of the libraries" sh -c "dpkg-deb -f '$deb' Depends | grep -q '^liblorvan1-standin | liblorvan1,'"
  check "cardbench: the maintainer is the project" sh -c "dpkg-deb -f '$deb' Maintainer | grep -q '^cardbench '"
  for program in cardbench cardbench-cli; do
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/$program > "$out/$program" 2>/dev/null
    check "cardbench: /usr/bin/$program starts the real one through lorvan-run when the user may" sh -c \
      "head -n 1 '$out/$program' | grep -q '^#!/bin/sh' &&
       grep -q '^program=/usr/libexec/cardbench/$program\$' '$out/$program' &&
       grep -q 'exec /usr/bin/lorvan-run \"\$program\" \"\$@\"' '$out/$program'"
    check "cardbench: the real $program in /usr/libexec/cardbench" sh -c \
      "dpkg-deb -c '$deb' | grep -q ' ./usr/libexec/cardbench/$program\$'"
  done
  check "cardbench: no capability for the programs" sh -c \
    "! dpkg-deb --ctrl-tarfile '$deb' | tar -xO 2>/dev/null | grep -q setcap"
fi

deb=$(ls "$out"/python3-cardbench_*.deb 2>/dev/null)
check "python3-cardbench package built" [ -n "$deb" ]
if [ -n "$deb" ]; then
  dist=./usr/lib/python3/dist-packages/cardbench
  check "python3-cardbench: the package in dist-packages, with its types" sh -c \
    "for f in __init__.py __main__.py _native.pyi py.typed; do dpkg-deb -c '$deb' | grep -q \" $dist/\$f\$\" || exit 1; done"
  check "python3-cardbench: no libLORVAN of its own" sh -c "! dpkg-deb -c '$deb' | grep -q LORVAN"
  check "python3-cardbench: needs Debian's python3 and one of the libraries" sh -c \
    "dpkg-deb -f '$deb' Depends | grep -q '^python3 (>= 3\.[0-9]*~), python3 (<< 3\.[0-9]*), liblorvan1-standin | liblorvan1,'"
  native=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep "^$dist/_native\.cpython-.*\.so\$")
  check "python3-cardbench: the extension, named for its interpreter" [ -n "$native" ]
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "$native" > "$out/native.so" 2>/dev/null
  check "python3-cardbench: the extension has no RPATH or RUNPATH" sh -c \
    "objdump -p '$out/native.so' | grep -q NEEDED && ! objdump -p '$out/native.so' | grep -Eq 'RPATH|RUNPATH'"
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
