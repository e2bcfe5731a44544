#!/bin/sh
# Runs lintian on the four Debian packages of a configured and built tree
# and fails on any error or warning, each shown as lintian says it.
# Informational and pedantic tags may stay; these are accepted:
#   binary-has-unneeded-section .comment   the compiler's identification,
#                                          which CPack's strip keeps
#   hardening-no-bindnow                   the programs and libraries are
#   hardening-no-fortify-functions         built with the project's flags,
#                                          not dpkg-buildflags
# Usage: lintian_test.sh BUILD_DIR
set -u
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
set -- "$out"/*.deb
[ "$#" -eq 4 ] || { echo "FAILED: cpack made $# packages, not 4: $*"; exit 1; }
command -v lintian > /dev/null || { echo "FAILED: lintian is not installed (bash scripts/setup.sh)"; exit 1; }
# Root is warned about once per run; nothing else is left out.
lintian --display-info --fail-on error,warning --tag-display-limit 0 "$@" > "$out/lintian.txt" 2>&1
status=$?
grep -v '^running with root privileges is not recommended!$' "$out/lintian.txt"
errors=$(grep -c '^E: ' "$out/lintian.txt")
warnings=$(grep -c '^W: ' "$out/lintian.txt")
if [ "$status" -ne 0 ] || [ "$errors" -ne 0 ] || [ "$warnings" -ne 0 ]; then
  echo "FAILED: lintian reports $errors errors and $warnings warnings (exit status $status)"
  exit 1
fi
echo "lintian: no error and no warning in $(cd "$out" && echo *.deb)"
