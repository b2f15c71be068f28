#!/usr/bin/env bash
# The history exports that every binding must reproduce byte for byte, as the
# tool writes them:
#   history_exports.sh TOOL DUMPS OUT [RUNNER]
# imports the dumps that DUMPS/records.list names, in its order, into
# OUT/tool.db with one "mvprot history add", then writes into OUT:
#   csv, ndjson, csv-events, ndjson-events   every device
#   device-N.csv                              the N-th device (from 1) of "history devices"
#   range.ndjson                              2021-03-01T06:00:00Z to 2021-11-03T08:00:00Z
#   devices                                   the devices, one serial a line
#   offset.ndjson    of a copy after "history offset COPY 1 +01:30"
#   removed.ndjson   of that copy after "history remove COPY 2 3" as well
# RUNNER (optional) starts TOOL (scripts/wine-run.sh for the Windows tool).
set -euo pipefail
tool=$1 dumps=$2 out=$3
runner=${4:-}
run() { ${runner:+"$runner"} "$tool" "$@"; }
rm -rf "$out"
mkdir -p "$out"
files=()
while IFS= read -r name; do files+=("$dumps/$name.dmp"); done <"$dumps/records.list"
# Statuses 1 to 3 of stopped dumps are expected; a failure of the store is not.
status=0
run history add "$out/tool.db" "${files[@]}" >"$out/add.log" 2>&1 || status=$?
if [ "$status" -gt 3 ]; then
  cat "$out/add.log"
  exit 1
fi
run history export "$out/tool.db" >"$out/csv"
run history export "$out/tool.db" --format ndjson >"$out/ndjson"
run history export "$out/tool.db" --events >"$out/csv-events"
run history export "$out/tool.db" --format ndjson --events >"$out/ndjson-events"
run history export "$out/tool.db" --format ndjson --from 2021-03-01T06:00:00Z --to 2021-11-03T08:00:00Z >"$out/range.ndjson"
run history devices "$out/tool.db" | tail -n +2 | cut -f1 | tr -d '\r' >"$out/devices"
n=0
while IFS= read -r serial; do
  n=$((n + 1))
  run history export "$out/tool.db" --device "$serial" >"$out/device-$n.csv"
done <"$out/devices"
cp "$out/tool.db" "$out/changed.db"
run history offset "$out/changed.db" 1 +01:30 >/dev/null
run history export "$out/changed.db" --format ndjson >"$out/offset.ndjson"
run history remove "$out/changed.db" 2 3 >/dev/null
run history export "$out/changed.db" --format ndjson >"$out/removed.ndjson"
echo "history_exports: ${#files[@]} dumps, $n devices"
