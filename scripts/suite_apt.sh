# Sourced by the scripts that fetch a package from another Debian suite.
#
#   suite_apt NAME SUITE DIR
#
# Makes DIR a throw-away apt configuration that sees SUITE alone, from the
# mirror this machine already uses for its own release, so the machine's apt
# sources stay as they are. Its options are left in apt_tmp, for apt-get and
# apt-cache; the package lists are not fetched yet. Without a mirror or the
# archive keyring it says so, starting with NAME, and returns 1.
suite_apt() {
  local name=$1 suite=$2 dir=$3 codename mirror keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  mirror=$(apt-get indextargets --no-release-info --format '$(REPO_URI)' \
             "Release: $codename" "Created-By: Packages" | head -n 1)
  if [ -z "$mirror" ]; then
    echo "$name: no apt source for Debian ${codename:-?} on this machine to take the mirror of $suite from" >&2
    return 1
  fi
  if [ ! -r "$keyring" ]; then
    echo "$name: $keyring is missing (package debian-archive-keyring)" >&2
    return 1
  fi
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
  echo "deb [signed-by=$keyring] $mirror $suite main" >"$dir/sources.list"
  apt_tmp=(-o "Dir::Etc::SourceList=$dir/sources.list"
           -o "Dir::Etc::SourceParts=$dir/sources.list.d"
           -o "Dir::State::Lists=$dir/lists"
           -o "Dir::Cache=$dir/cache"
           -o "Dir::State::status=/var/lib/dpkg/status"
           -o "APT::Architectures::=amd64" -o "APT::Architecture=amd64"
           -o "APT::Sandbox::User=root")
}
