#!/bin/sh
# plant_library.sh CC OUTDIR LIBDIR SONAME...: builds, into OUTDIR, a library
# for each SONAME that says on standard error that it was loaded (and with
# which capabilities: planted_library.c), defines the version names of the
# real one in LIBDIR and passes every symbol on to it (a filter), so that a
# program that loads it in place of the real one still runs.
set -eu
cc=$1 out=$2 libdir=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for soname in "$@"; do
  real=$libdir/$soname
  previous=
  : > "$work/versions.map"
  : > "$work/symbols.c"
  for version in $(readelf -V "$real" | sed -n '/Version definition/,/Version needs/p' |
                   sed -n 's/.*Name: \([A-Z][A-Z]*_[0-9.]*\)$/\1/p'); do
    symbol=planted_$(echo "$version" | tr . _)
    echo "int $symbol;" >> "$work/symbols.c"
    echo "$version { global: $symbol; } $previous;" >> "$work/versions.map"
    previous=$version
  done
  "$cc" -shared -fPIC -o "$out/$soname" "$here/planted_library.c" "$work/symbols.c" \
    -Wl,-soname,"$soname" -Wl,--version-script="$work/versions.map" -Wl,--filter="$real"
done
