#!/usr/bin/env bash
# Runs the examples of the documentation and compares their output, so that
# a change of behaviour or output fails until the documentation follows.
#
# An example is a fenced block whose info string is exactly `console`. Each
# of its lines that starts with "$ " is a command, run by bash in a fresh
# temporary folder with PROGRAM_DIR first on PATH, standard error merged into
# standard output and standard input empty; the lines up to the next "$ "
# line or the end of the block are its expected output. In an expected line
# "..." matches any text; a line that is exactly "..." matches any number of
# lines, none included. A block marked `console hardware`, or whose first
# line starts with the root prompt "# ", needs real cards or root: skipped.
#
# Usage: doc_examples.sh PROGRAM_DIR FILE.md...
set -u
program_dir=$(cd "$1" && pwd) || exit 2
shift
[ -x "$program_dir/cardbench-cli" ] || { echo "no cardbench-cli in $program_dir" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0 commands=0 skipped=0

# A "..." in an expected line stands for any text: the rest is literal.
line_pattern() {
  local text=$1 pattern='' piece
  while :; do
    piece=${text%%...*}
    pattern+=$(escape_glob "$piece")
    [ "$piece" != "$text" ] || break
    text=${text#*...}
    pattern+='*'
  done
  printf '%s' "$pattern"
}
escape_glob() {
  local text=${1//\\/\\\\}
  text=${text//\*/\\*}; text=${text//\?/\\?}; text=${text//\[/\\[}
  printf '%s' "$text"
}

# lines_match E G: do the expected lines from E on match the output lines
# from G on? A line "..." takes any number of lines.
lines_match() {
  local e=$1 g=$2 skip pattern
  while ((e < ${#expected[@]})); do
    if [ "${expected[e]}" = "..." ]; then
      for ((skip = g; skip <= ${#got[@]}; skip++)); do
        lines_match $((e + 1)) "$skip" && return 0
      done
      return 1
    fi
    ((g < ${#got[@]})) || return 1
    pattern=$(line_pattern "${expected[e]}")
    # shellcheck disable=SC2053 # the pattern is meant to match
    [[ ${got[g]} == $pattern ]] || return 1
    ((e++, g++))
  done
  ((g == ${#got[@]}))
}

# run_example FILE LINE COMMAND: runs one command against the lines in
# `expected`.
run_example() {
  local file=$1 line=$2 command=$3 output dir
  commands=$((commands + 1))
  dir=$(mktemp -d "$work/run.XXXXXX")
  output=$(cd "$dir" && PATH="$program_dir:$PATH" timeout 60 bash -c "$command" 2>&1 </dev/null)
  got=()
  [ -z "$output" ] || mapfile -t got <<<"$output"
  lines_match 0 0 && return 0
  failures=$((failures + 1))
  echo "FAILED: $file:$line: \$ $command"
  echo "  expected:"
  ((${#expected[@]})) && printf '    |%s\n' "${expected[@]}"
  echo "  got:"
  ((${#got[@]})) && printf '    |%s\n' "${got[@]}"
  return 1
}

for file in "$@"; do
  in_block=0 skip_block=0 first=0 number=0 command='' command_line=0
  expected=()
  while IFS= read -r text || [ -n "$text" ]; do
    number=$((number + 1))
    text=${text%$'\r'}
    if ((!in_block)); then
      case $text in
        '```console') in_block=1 skip_block=0 first=1 ;;
        '```console hardware') in_block=1 skip_block=1 first=1 skipped=$((skipped + 1)) ;;
      esac
      continue
    fi
    if [ "$text" = '```' ]; then
      [ -z "$command" ] || ((skip_block)) || run_example "$file" "$command_line" "$command"
      in_block=0 command='' expected=()
      continue
    fi
    if ((first)); then
      first=0
      case $text in
        '# '*) skip_block=1 skipped=$((skipped + 1)) ;;
        '$ '*) ;;
        *) ((skip_block)) || { echo "FAILED: $file:$number: a console block starts with a command ('\$ ' or '# ')"; failures=$((failures + 1)); skip_block=1; } ;;
      esac
    fi
    ((skip_block)) && continue
    if [ "${text#\$ }" != "$text" ]; then
      [ -z "$command" ] || run_example "$file" "$command_line" "$command"
      command=${text#\$ } command_line=$number expected=()
    else
      expected+=("$text")
    fi
  done <"$file"
  ((!in_block)) || { echo "FAILED: $file: a console block is not closed"; failures=$((failures + 1)); }
done

echo "doc_examples: $commands commands run, $skipped blocks skipped (hardware or root), $failures failed"
((failures == 0 && commands > 0))
