#!/usr/bin/env bash
# The lint of make lint (and of make test):
#   scripts/lint.sh BUILD_DIR [JOBS]
# clang-tidy with the checks of .clang-tidy (tests/.clang-tidy for the tests)
# over every C and C++ source of the project, with the compile database of
# BUILD_DIR (a configured build with the tests and benchmarks: the lint
# preset); a source that is not in it (the libFuzzer entry of the structured
# target, built only with clang) is checked with the flags of its
# neighbours; the consumers of the installed tree (tests/install) are left to
# their test. Then clang-format --dry-run -Werror over every C and C++ file,
# cmake/check_includes.cmake: no quoted include may name two files, and
# cmake/check_include_cycles.cmake: the tool's parts include each other in
# no cycle.
# Exit status 1 on any finding; each is printed with its file and line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: scripts/lint.sh BUILD_DIR [JOBS]}"
jobs="${2:-$(nproc 2>/dev/null || echo 2)}"
cd "$root"
[ -f "$build/compile_commands.json" ] || {
  echo "lint: $build/compile_commands.json is missing (cmake --preset lint makes it)" >&2
  exit 2
}


log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0

# The warning options of the compile database are GCC's; clang need not know
# every one of them. Its -Werror is taken off so that clang's own warnings
# stay findings that a NOLINT can answer (.clang-tidy makes every finding an
# error). The consumers of tests/install are projects of their own, built
# against an installed tree by their test (with -Werror), not by this one.
if ! git ls-files -- '*.c' '*.cpp' ':(exclude)tests/install/*' | xargs -P "$jobs" -n 4 \
    clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
    >"$log" 2>&1; then
  status=1
fi
# clang-tidy prints a count of warnings in system headers and the like on
# stderr even when it finds nothing; only the findings are shown.
grep -E '(warning|error):' -A3 "$log" || true
if [ "$status" != 0 ]; then
  echo "lint: clang-tidy found the problems above (.clang-tidy names the checks)" >&2
fi

if ! git ls-files -- '*.c' '*.h' '*.cpp' | xargs clang-format --dry-run -Werror; then
  echo "lint: files not laid out by .clang-format (make format lays them out)" >&2
  status=1
fi
if ! cmake -DSOURCE_DIR="$root" -DCOMPILE_COMMANDS="$build/compile_commands.json" -P cmake/check_includes.cmake; then
  echo "lint: an include can mean two files (cmake/check_includes.cmake)" >&2
  status=1
fi
if ! cmake -DSOURCE_DIR="$root" -P cmake/check_include_cycles.cmake; then
  echo "lint: the tool's parts include each other in a cycle (cmake/check_include_cycles.cmake)" >&2
  status=1
fi
[ "$status" = 0 ] && echo "lint: clang-tidy, clang-format and the include checks found nothing"
exit "$status"
