#!/usr/bin/env bash
# Installs the Debian packages that building and testing mvprot need, when
# they are missing: through apt-get when run as root, otherwise it names the
# command to run.
#   scripts/deps/required.txt      needed to build and test at all: missing ones stop the build
#   scripts/deps/optional-*.txt    needed by one test suite each (C# binding, browser, fuzzing);
#                                  when they cannot be installed, that suite reports itself skipped
# With --required only the first list is looked at (building the tool needs no more).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
only_required=0
[ "${1:-}" = "--required" ] && only_required=1

missing_of() {
  local pkg
  while read -r pkg; do
    [ -z "$pkg" ] && continue
    case "$pkg" in \#*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done < "$1"
}

required=$(missing_of "$here/deps/required.txt")
optional=""
for f in "$here"/deps/optional-*.txt; do
  [ -e "$f" ] || continue
  [ "$only_required" = 1 ] && continue
  optional="$optional $(missing_of "$f")"
done
required=$(echo $required)
optional=$(echo $optional)
[ -z "$required$optional" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  echo "ensure-deps: installing $required $optional" >&2
  apt-get update -qq -o DPkg::Lock::Timeout=900 || true
  if [ -n "$required" ]; then
    apt-get install -y -qq -o DPkg::Lock::Timeout=900 --no-install-recommends $required >/dev/null
  fi
  if [ -n "$optional" ]; then
    apt-get install -y -qq -o DPkg::Lock::Timeout=900 --no-install-recommends $optional >/dev/null ||
      echo "ensure-deps: could not install $optional; the suites that need them are skipped" >&2
  fi
  exit 0
fi

if [ -n "$required" ]; then
  echo "ensure-deps: missing Debian packages: $required" >&2
  echo "ensure-deps: install them with: sudo apt-get install $required $optional" >&2
  exit 1
fi
echo "ensure-deps: optional packages missing: $optional (install with: sudo apt-get install $optional);" >&2
echo "ensure-deps: the test suites that need them are skipped" >&2
