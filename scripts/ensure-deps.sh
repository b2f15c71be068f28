#!/usr/bin/env bash
# Installs the Debian packages that building and testing mvprot need, when
# they are missing: through apt-get when run as root, otherwise it names the
# command to run.
#
#   scripts/ensure-deps.sh [--optional] LIST...
#
# Each LIST names scripts/deps/LIST.txt, whose packages are required: when one
# cannot be installed, the script fails.
#   required        building the tool and the library (make demo)
#   test            building and running the tests at all (make test)
#   lint            clang-tidy and clang-format (make lint)
# --optional also looks at scripts/deps/optional-*.txt, one list per test suite
# with extra needs (C# binding, browser, fuzzing, ...): when those cannot be
# installed, that suite reports itself skipped.
# Without arguments: what make test needs (--optional required test lint).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -gt 0 ] || set -- --optional required test lint
with_optional=0
lists=()
for arg in "$@"; do
  case "$arg" in
    --optional) with_optional=1 ;;
    -*) echo "ensure-deps: unknown option $arg" >&2; exit 64 ;;
    *)
      if [ ! -f "$here/deps/$arg.txt" ]; then
        echo "ensure-deps: no package list $here/deps/$arg.txt" >&2
        exit 64
      fi
      lists+=("$here/deps/$arg.txt")
      ;;
  esac
done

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

required=""
for f in "${lists[@]}"; do
  required="$required $(missing_of "$f")"
done
optional=""
if [ "$with_optional" = 1 ]; then
  for f in "$here"/deps/optional-*.txt; do
    [ -e "$f" ] || continue
    optional="$optional $(missing_of "$f")"
  done
fi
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
