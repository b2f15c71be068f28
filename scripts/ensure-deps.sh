#!/usr/bin/env bash
# Installs the Debian packages that building and testing mvprot need, when
# they are missing: through apt-get when run as root, otherwise it names the
# command to run. Extra packages can be asked for: ensure-deps.sh PKG...
set -euo pipefail

need=(cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev "$@")
missing=()
for pkg in "${need[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "ensure-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "ensure-deps: missing Debian packages: ${missing[*]}" >&2
  echo "ensure-deps: install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
