#!/usr/bin/env bash
# Instructions per report run, counted by Valgrind's callgrind: the stable
# figure beside the timings of mvprot_bench, which move with the machine's
# load. Counts only the report run (one_run of mvprot_bench), averaged
# over a few runs of the largest and the typical generated dump; then the
# whole processes that the start-up targets compare (the dynamic linker and
# the C library's start included, the kernel's exec not).
#   bench/instructions.sh [BUILD_DIR]    default build/bench
set -euo pipefail
build="${1:-build/bench}"
bench="$build/bin/mvprot_bench"
runs=4

if ! command -v valgrind >/dev/null; then
  echo "instructions: valgrind is missing (Debian package valgrind, listed in scripts/deps/optional-bench.txt); skipped" >&2
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-10s %-8s %16s\n' dump run "instructions/run"
for dump in largest typical; do
  for layout in csv text precheck count; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
      --toggle-collect='*one_run*' \
      "$bench" --profile "$layout" "$runs" "$dump" >"$out/log" 2>&1
    total=$(sed -n 's/^==[0-9]*== Collected : //p' "$out/log")
    printf '%-10s %-8s %16s\n' "$dump" "$layout" "$(awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.0f", t / n }')"
  done
done

dump="$build/largest.dmp"
[ -f "$dump" ] || "$bench" --write-dump "$dump"
"$build/bin/mvprot" csv "$dump" >"$out/largest.csv"
count() {
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$@" >/dev/null 2>"$out/log"
  sed -n 's/^==[0-9]*== Collected : //p' "$out/log"
}
echo
printf '%-36s %16s\n' "whole process" instructions
printf '%-36s %16s\n' "mvprot --version" "$(count "$build/bin/mvprot" --version)"
printf '%-36s %16s\n' "/bin/true" "$(count /bin/true)"
printf '%-36s %16s\n' "mvprot csv of the largest dump" "$(count "$build/bin/mvprot" csv "$dump")"
printf '%-36s %16s\n' "cat of its CSV" "$(count cat "$out/largest.csv")"
