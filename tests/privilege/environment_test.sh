#!/bin/sh
# The environment a program gets through lorvan-run, as docs/security.md
# lists it: glibc's secure mode removes the listed variables from the
# launcher (given its capabilities, run by another uid), GLIBC_TUNABLES
# keeps only what secure mode allows, lorvan-run's own variables are its
# own, and every other variable passes unchanged; named after lorvan-run
# (through env), the listed ones reach the program after all.
# Needs root (setcap, another uid); skipped (77) otherwise.
# Usage: environment_test.sh lorvan-run docs/security.md
set -u
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
. "$(dirname "$0")/checks.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$1" "$dir/lorvan-run"
chmod 755 "$dir/lorvan-run"
if ! setcap cap_dac_override,cap_sys_rawio=p "$dir/lorvan-run" 2>/dev/null; then
  echo "skipped: cannot give the launcher file capabilities here"
  exit 77
fi

# The documented list: the paragraph after the marker line.
documented=$(sed -n '/<!-- removed-variables -->/,/^$/p' "$2" | grep -o '`[A-Z_]*`' | tr -d '`')
echo "documented as removed:" $documented
check "the document lists the removed variables" [ "$(echo $documented | wc -w)" -ge 20 ]
# Variables that must pass: ordinary ones and loader or allocator settings
# that glibc leaves to a program in secure mode.
passing="HOME LANG LC_ALL PATH TZ QT_PLUGIN_PATH LORVAN_CARDS_CONF LD_BIND_NOW LD_BIND_NOT MALLOC_PERTURB_ MALLOC_ARENA_MAX CARDBENCH_ANYTHING"

set --
for name in $documented $passing; do
  set -- "$@" "$name=/nonexistent/$name"
done
run() { setpriv --reuid=65534 --regid=65534 --clear-groups env -i "$@"; }
run "$@" LORVAN_PORT_GRANTS=0:10000 LORVAN_INTX_HELPER=0 \
  GLIBC_TUNABLES=glibc.malloc.check=3:glibc.malloc.mmap_threshold=4096 \
  "$dir/lorvan-run" /usr/bin/env > "$dir/env" 2> "$dir/err"
lost=
for name in $documented; do
  grep -q "^$name=" "$dir/env" && lost="$lost $name"
done
check "every documented variable is removed" [ -z "$lost" ]
[ -n "$lost" ] && echo "  still there:$lost"
changed=
for name in $passing; do
  grep -qx "$name=/nonexistent/$name" "$dir/env" || changed="$changed $name"
done
check "every other variable passes unchanged" [ -z "$changed" ]
[ -n "$changed" ] && echo "  lost or changed:$changed"
check "GLIBC_TUNABLES keeps only what secure mode allows" \
  grep -qx "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4096" "$dir/env"
check "the caller's LORVAN_PORT_GRANTS and LORVAN_INTX_HELPER are gone" \
  sh -c "! grep -q '^LORVAN_\(PORT_GRANTS\|INTX_HELPER\)=' '$dir/env'"
check "nothing else is added or lost" \
  [ "$(grep -c . "$dir/env")" -eq "$(($(echo $passing | wc -w) + 1))" ]

# The way to hand them on: name them after lorvan-run.
run "$dir/lorvan-run" /usr/bin/env LD_LIBRARY_PATH=/opt/mine TMPDIR=/var/mine /usr/bin/env > "$dir/env" 2> "$dir/err"
check "named after lorvan-run (through env), they reach the program" \
  sh -c "grep -qx LD_LIBRARY_PATH=/opt/mine '$dir/env' && grep -qx TMPDIR=/var/mine '$dir/env'"

end_checks
