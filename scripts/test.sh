#!/usr/bin/env bash
# Sets up, builds and runs every check: the fuzzer, the sanitizer builds of
# the threaded code, the hardware library in a real kernel under QEMU, then
# the whole test suite (its summary comes last).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

# fuzz TARGET CORPUS MAX_LEN WHAT: a million runs of one fuzzer from its
# seeds, in a corpus folder of its own, with its closing statistics.
fuzz() {
  local corpus
  step "fuzzing $4 (clang, ASan + UBSan)"
  corpus=$(mktemp -d)
  build/fuzz/fuzz/$1 -runs=1000000 -max_len=$3 -print_final_stats=1 \
    "$corpus" "$2" 2>&1 | tail -n 12
  rm -rf "$corpus"
}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz port_command_fuzz fuzz/corpus 64 "the port command language"
fuzz cards_conf_fuzz fuzz/cards_conf_corpus 64 "the cards.conf parser that lorvan-run runs with privilege"
fuzz cli_options_fuzz fuzz/cli_options_corpus 96 "cardbench-cli's option parser"
fuzz held_record_fuzz fuzz/held_record_corpus 256 "the parser of root's held-ports record that lorvan-run runs with privilege"

step "ThreadSanitizer: interrupt waits (window and cardbench-cli), the stand-in and the hardware library"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target waits_tests standin_tests hardware_library_tests \
  cli_wait_tests cli_wait_process_tests cli_watch_process_tests interrupts_tests interrupts_standin_tests
ctest --preset tsan -L threads

step "AddressSanitizer + UBSan: every test"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

step "32-bit Windows: cross build, the tests under wine, the ZIP"
bash scripts/test-windows.sh

step "real kernel under QEMU: the hardware library on emulated cards"
# Bounded as a whole (each boot has its own limit too); any failure, a
# timeout included, stops the run here with a nonzero status.
timeout --kill-after=30 1500 bash scripts/vm-test.sh

step "the whole test suite (release)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release
