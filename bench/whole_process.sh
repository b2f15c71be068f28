#!/usr/bin/env bash
# Whole-process figures of the mvprot tool on the largest dump (0xFFFF
# protocol bytes): wall time and peak memory of `mvprot csv`, `mvprot text`
# and `mvprot check`, as /usr/bin/time -v reports them, and the mean wall
# time over repeated runs (time -v shows only hundredths of a second); then
# `cat` of the tool's own CSV output to /dev/null, the reference that the
# CSV run is compared with.
#   bench/whole_process.sh [BUILD_DIR]    default build/bench
set -euo pipefail
build="${1:-build/bench}"
tool="$build/bin/mvprot"
dump="$build/largest.dmp"
runs=50

if [ ! -x /usr/bin/time ]; then
  echo "whole_process: /usr/bin/time is missing (Debian package time, listed in scripts/deps/optional-bench.txt); skipped" >&2
  exit 0
fi
"$build/bin/mvprot_bench" --write-dump "$dump"
echo
echo "mvprot on $dump ($(wc -c <"$dump") bytes), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-14s %12s %14s %16s %12s\n' command "report bytes" "time -v wall" "mean of $runs runs" "peak RSS"
# The start of the process alone, for comparison: mvprot --version.
start=$(date +%s%N)
for _ in $(seq "$runs"); do "$tool" --version >/dev/null; done
end=$(date +%s%N)
printf '%-14s %12s %14s %16s %12s\n' "mvprot --version" - - \
  "$(awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.2f ms", (b - a) / n / 1e6 }')" -
for cmd in csv text check; do
  bytes=$("$tool" "$cmd" "$dump" | wc -c)
  /usr/bin/time -v "$tool" "$cmd" "$dump" >/dev/null 2>"$build/time-$cmd.txt"
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$build/time-$cmd.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$build/time-$cmd.txt")
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$tool" "$cmd" "$dump" >/dev/null; done
  end=$(date +%s%N)
  mean_ms=$(awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.2f ms", (b - a) / n / 1e6 }')
  printf '%-14s %12s %14s %16s %9s KiB\n' "mvprot $cmd" "$bytes" "$wall" "$mean_ms" "$rss"
done
csv="$build/largest.csv"
"$tool" csv "$dump" >"$csv"
mean_of() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null; done
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.3f", (b - a) / n / 1e6 }'
}
# Interleaved, so that a change of the machine's load hits both alike.
cat_ms=$(mean_of cat "$csv")
tool_ms=$(mean_of "$tool" csv "$dump")
cat_ms2=$(mean_of cat "$csv")
tool_ms2=$(mean_of "$tool" csv "$dump")
csv_line=$(awk -v c1="$cat_ms" -v c2="$cat_ms2" -v t1="$tool_ms" -v t2="$tool_ms2" 'BEGIN {
  c = (c1 + c2) / 2; t = (t1 + t2) / 2
  printf "%.2f\t%.2f ms against %.2f ms", t / c, t, c }')
echo "mvprot csv against cat of its CSV output: ${csv_line#*$'\t'}: ${csv_line%%$'\t'*} x (target <= 1.5)"
# The start alone: mvprot --version against /bin/true, interleaved too.
true_ms=$(mean_of /bin/true)
version_ms=$(mean_of "$tool" --version)
true_ms2=$(mean_of /bin/true)
version_ms2=$(mean_of "$tool" --version)
version_line=$(awk -v c1="$true_ms" -v c2="$true_ms2" -v t1="$version_ms" -v t2="$version_ms2" 'BEGIN {
  c = (c1 + c2) / 2; t = (t1 + t2) / 2
  printf "%.2f\t%.3f ms against %.3f ms", t / c, t, c }')
echo "mvprot --version against /bin/true: ${version_line#*$'\t'}: ${version_line%%$'\t'*} x (target <= 1.3)"
if [ -n "${MVPROT_TARGETS:-}" ]; then
  printf '%s\t%s\t<= 1.5\t%s\n' "mvprot csv whole process vs cat of its own CSV" "${csv_line%%$'\t'*}" \
    "${csv_line#*$'\t'}" >>"$MVPROT_TARGETS"
  printf '%s\t%s\t<= 1.3\t%s\n' "mvprot --version vs /bin/true" "${version_line%%$'\t'*}" \
    "${version_line#*$'\t'}" >>"$MVPROT_TARGETS"
fi
echo "(full /usr/bin/time -v output: $build/time-csv.txt, time-text.txt, time-check.txt)"
