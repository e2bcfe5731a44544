#!/usr/bin/env bash
# The manual pages: each renders without a warning, and each program's
# page names every option that the program's --help lists.
#
# Usage: man_pages.sh MAN_DIR [PROGRAM=PAGE]...
set -u
man_dir=$1
shift
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

for page in "$man_dir"/*.[1-8]; do
  # groff names the file and line of each warning itself.
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page renders with warnings:"$'\n'"$warnings"
done

# The page's text with roff's escapes for minus signs and fonts taken out,
# so that \-\-wait reads as --wait.
page_text() {
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f\[[A-Z]*\]//g' "$1"
}

for pair in "$@"; do
  program=${pair%%=*} page=$man_dir/${pair#*=}
  name=$(basename "$program")
  [ -f "$page" ] || { fail "$page: no manual page for $name"; continue; }
  help=$("$program" --help) || { fail "'$name --help' failed"; continue; }
  text=$(page_text "$page")
  declare -A seen=()
  missing=0
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    # An option: one or two dashes and a letter, not inside a word.
    for option in $(grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' <<<"$line" | sed 's/^[^-]*//'); do
      [ -z "${seen[$option]:-}" ] || continue
      seen[$option]=1
      grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" <<<"$text" && continue
      fail "$page: lacks $option, which line $number of '$name --help' lists: $line"
      missing=$((missing + 1))
    done
  done <<<"$help"
  ((${#seen[@]})) || fail "'$name --help' lists no option"
  ((missing)) || echo "$page: has the ${#seen[@]} options of '$name --help': ${!seen[*]}"
  unset seen
done

[ "$failures" -eq 0 ] && echo "all passed"
exit "$((failures > 0))"
