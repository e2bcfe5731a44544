#!/bin/sh
# Inside a throwaway root (throwaway_root.sh): installs the four packages
# with dpkg, installs the hardware library again as an upgrade does, then
# purges them all, checking at each step what a user's machine would get.
# Usage: deb_install_checks.sh DEB_DIR MULTIARCH
set -u
debs=$1
multiarch=$2
failures=0
check() {
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Runs dpkg, showing its output only when it fails.
dpkg_quietly() {
  dpkg "$@" > /tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; return 1; }
}
run=/usr/bin/lorvan-run
lib=/usr/lib/$multiarch
alt=libLORVAN.so.1-$multiarch
standin=$(ls "$debs"/liblorvan1-standin_*.deb)
hardware=$(ls "$debs"/liblorvan1-hardware_*.deb)
cardbench=$(ls "$debs"/cardbench_*.deb)
python=$(ls "$debs"/python3-cardbench_*.deb)

# What the hardware package's postinst must leave behind, at every configure.
lorvan_run_privileged() {
  state="$(stat -c %U:%G:%a "$run") | $(dpkg-statoverride --list "$run") | $(getcap "$run")"
  # getcap and dpkg-statoverride print modes and capabilities their own way.
  printf '%s\n' "$state" | grep -Eqx \
    "root:lorvan:750 \| root lorvan 0?750 $run \| $run (= )?cap_dac_override,cap_sys_rawio[+=]p" ||
    { echo "lorvan-run: $state"; return 1; }
}
library_selected() {
  [ "$(readlink -f "$lib/libLORVAN.so.1")" = "$lib/lorvan-$1/libLORVAN.so.1" ]
}

check "dpkg installs cardbench and the Python module with both libraries" \
  dpkg_quietly -i "$standin" "$hardware" "$cardbench" "$python"
check "lorvan-run is root:lorvan 0750 through dpkg-statoverride, with its capabilities" \
  lorvan_run_privileged
check "libLORVAN.so.1 is the hardware library by default" library_selected hardware
update-alternatives --quiet --set "$alt" "$lib/lorvan-standin/libLORVAN.so.1"
check "... and the stand-in once selected" library_selected standin
check "/usr/bin/cardbench-cli is the script that starts the real one" \
  grep -q '^program=/usr/libexec/cardbench/cardbench-cli$' /usr/bin/cardbench-cli
# Root passes through lorvan-run unchanged, to the program, which loads the
# stand-in through the alternative.
standin_cards_listed() {
  survey=$(/usr/bin/cardbench-cli --cards 2>&1)
  printf '%s\n' "$survey" | grep -q "@ 300$" && printf '%s\n' "$survey" | grep -q "@ 320$" ||
    { printf '%s\n' "$survey"; return 1; }
}
check "cardbench-cli --cards lists the stand-in's two cards" standin_cards_listed
# The module from dist-packages, on the library the alternative selects.
python_survey() {
  survey=$(cd / && env -u PYTHONPATH -u CARDBENCH_LORVAN /usr/bin/python3 -c \
    'import cardbench; b = cardbench.open(); print(cardbench.__file__); print(b.library); print(*b.survey_lines(), sep="\n")' 2>&1)
  printf '%s\n' "$survey" | sed -n 1p | grep -qx /usr/lib/python3/dist-packages/cardbench/__init__.py &&
    printf '%s\n' "$survey" | sed -n 2p | grep -qx "$lib/lorvan-standin/libLORVAN.so.1" &&
    printf '%s\n' "$survey" | sed -n 3p | grep -qx "2 cards detected" ||
    { printf '%s\n' "$survey"; return 1; }
}
check "python3 imports cardbench, binds the alternative and its survey prints 2 cards detected" python_survey
# Each program's manual page where man finds it, and it renders.
manual_pages_found() {
  for page in cardbench.1 cardbench-cli.1 lorvan-run.8 lorvan-udev-rules.8 lorvan-cards.conf.5; do
    found=$(man -w "${page##*.}" "${page%.*}" 2>&1)
    [ "$found" = "/usr/share/man/man${page##*.}/$page.gz" ] || { echo "man $page: $found"; return 1; }
    man -P cat "${page##*.}" "${page%.*}" 2>/dev/null | grep -q . || { echo "man $page: nothing rendered"; return 1; }
  done
}
if command -v man > /dev/null; then
  check "man finds and renders each program's manual page" manual_pages_found
fi

check "dpkg installs the hardware library again (an upgrade)" dpkg_quietly -i "$hardware"
check "lorvan-run keeps its group, mode and capabilities" lorvan_run_privileged

check "dpkg purges the four packages" \
  dpkg_quietly --purge python3-cardbench cardbench liblorvan1-hardware liblorvan1-standin
check "lorvan-run's override is gone" sh -c "! dpkg-statoverride --list '$run'"
check "the programs, lorvan-run and the libraries are gone" sh -c \
  "! ls -d /usr/libexec/cardbench /usr/bin/cardbench-cli '$run' '$lib'/lorvan-* '$lib/libLORVAN.so.1' /usr/lib/python3/dist-packages/cardbench 2>/dev/null"
check "the alternative is gone" sh -c "! update-alternatives --query '$alt' >/dev/null 2>&1"

[ "$failures" -eq 0 ] && echo "all passed" && exit 0
exit 1
