#!/usr/bin/env bash
# The table of the performance targets that `make bench` measured: each
# ratio as the benchmarks wrote it into the targets file (MVPROT_TARGETS),
# against its target.
#   bench/targets.sh FILE
set -euo pipefail
file="$1"
if [ ! -s "$file" ]; then
  echo "targets: nothing measured ($file is empty)" >&2
  exit 0
fi
echo
printf '%-78s %8s %8s %-6s %s\n' "target" ratio wanted "" "measured"
while IFS=$'\t' read -r what ratio target figures; do
  met=$(awk -v r="$ratio" -v t="$target" 'BEGIN {
    split(t, p, " "); ok = (p[1] == "<=") ? (r <= p[2]) : (r >= p[2]); print ok ? "met" : "MISSED" }')
  printf '%-78s %8s %8s %-6s %s\n' "$what" "$ratio" "$target" "$met" "$figures"
done <"$file"
