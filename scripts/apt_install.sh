# Sourced by the set-up scripts.
#
#   install_missing NAME [APT-INSTALL-OPTION...] -- PACKAGE...
#
# Installs with apt those of the packages that this Debian machine does not
# have yet, so it is safe to run again; NAME starts its messages. Installing
# needs root: without it, the missing packages are named and the script exits.
install_missing() {
  local name=$1 options=() missing=() package
  shift
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  shift
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "$name: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$name: run as root (or install ${missing[*]} yourself)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another apt run (a second set-up, an unattended upgrade) may hold the
  # lock for a while: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${options[@]}" "${missing[@]}"
}
