#!/usr/bin/env bash
# Compares the Windows build, run under Wine, with the Linux build of the same
# tree, byte for byte, on the sample dumps, the fuzz corpus, the bindings'
# dumps and a few hundred generated dumps of every firmware family.
#   compare_outputs.sh tool LINUX_BIN WINDOWS_BIN WORK SOURCE
#       every command of the tool: batch conversions of all dumps (text, csv,
#       check, summary, summary --json), single runs to standard output
#       (also from standard input), HTML pages and the exports (CSV and
#       NDJSON, with and without --events, with a clock offset); outputs,
#       messages and exit statuses
#   compare_outputs.sh dll LINUX_BIN WINDOWS_BIN WORK SOURCE
#       the C host (mvprot_dll_host): 8 threads, every dump in the three
#       report types, texts through the ANSI code page; on Windows under the
#       German locale
set -uo pipefail
mode=$1 linux=$2 windows=$3 work=$4 src=$5
# Wine in German: its ANSI code page is then Windows-1252.
wine_run() { MVPROT_WINE_LOCALE=de_DE.UTF-8 "$src/scripts/wine-run.sh" "$@"; }

rm -rf "$work"
mkdir -p "$work/dumps"
cd "$work" || exit 1
cp "$src"/samples/*.dmp "$src"/fuzz/corpus/* "$src"/fuzz/regressions/* dumps/
"$linux/mvprot_compare_dumps" dumps 300 || exit 1
# The bindings' dumps, with their high bytes, under names of their own.
mkdir -p binding-dumps
"$linux/mvprot_make_binding_dumps" binding-dumps || exit 1
for f in binding-dumps/*.dmp; do cp "$f" "dumps/binding-$(basename "$f" .dmp | tr . -).dmp"; done
dumps=(dumps/*)
echo "compare_outputs: ${#dumps[@]} dumps"

failures=0 compared=0
fail() {
  echo "DIFFERS: $*"
  failures=$((failures + 1))
}

# run NAME SIDE COMMAND...: stdout, stderr and exit status into NAME.SIDE.*
# Now and then, under load, Wine loses a program before it starts (status 1,
# nothing written; the tool itself never ends so): such a run is made once
# more, and counted.
retried=0
run() {
  local name=$1 side=$2
  shift 2
  if [ "$side" = windows ]; then
    wine_run "$@" >"$name.$side.out" 2>"$name.$side.err" </dev/null
    echo $? >"$name.$side.status"
    if [ "$(cat "$name.$side.status")" = 1 ] && [ ! -s "$name.$side.out" ] && [ ! -s "$name.$side.err" ]; then
      retried=$((retried + 1))
      wine_run "$@" >"$name.$side.out" 2>"$name.$side.err" </dev/null
      echo $? >"$name.$side.status"
    fi
  else
    "$@" >"$name.$side.out" 2>"$name.$side.err" </dev/null
    echo $? >"$name.$side.status"
  fi
}

same() {
  local name=$1
  compared=$((compared + 1))
  for part in out err status; do
    cmp -s "$name.linux.$part" "$name.windows.$part" || { fail "$name ($part)"; return; }
  done
}

if [ "$mode" = dll ]; then
  "$linux/mvprot_dll_host" linux.out "${dumps[@]}" 2>linux.err || { echo "the Linux host failed"; cat linux.err; exit 1; }
  wine_run "$windows/mvprot_dll_host.exe" windows.out "${dumps[@]}" 2>windows.err
  status=$?
  cat windows.err
  [ $status -eq 77 ] && exit 77
  [ $status -eq 0 ] || { echo "the Windows host failed with status $status"; exit 1; }
  grep -q "1.5 written as 1,5" windows.err || { echo "the German locale was not in force"; exit 1; }
  if cmp linux.out windows.out; then
    echo "compare_outputs: the DLL from 8 threads under the German locale gives the Linux library's texts," \
      "statuses and counters for ${#dumps[@]} dumps in 3 report types ($(wc -c <linux.out) bytes)"
    exit 0
  fi
  exit 1
fi

# Batch conversions: every dump in one run per command.
commands=("text" "csv" "check" "summary" "summary --json")
for c in "${commands[@]}"; do
  label=${c// /}
  label=${label//-/}
  for side in linux windows; do
    tool="$linux/mvprot"
    [ $side = windows ] && tool="$windows/mvprot.exe"
    # shellcheck disable=SC2086
    run "batch-$label" $side "$tool" $c -o "out-$side-$label" -j 4 "${dumps[@]}"
  done
  same "batch-$label"
  if ! diff -r "out-linux-$label" "out-windows-$label" >/dev/null; then
    fail "batch $c: the output files"
  fi
  compared=$((compared + $(ls "out-linux-$label" | wc -l)))
done

# Single runs to standard output, the open export formats among them (CSV
# and NDJSON, intervals and events): the samples, the bindings' dumps and a
# share of the others; the samples also from standard input.
single=(dumps/demo.dmp dumps/fw550.dmp dumps/fw650.dmp dumps/binding-* $(ls dumps/gen-* | head -30) $(ls dumps/found-* | head -10))
exports=("export" "export --events" "export --format ndjson" "export --format ndjson --events")
n=0
for f in "${single[@]}"; do
  n=$((n + 1))
  for c in "${commands[@]}" html "${exports[@]}"; do
    label="single-$n-${c// /}"
    # shellcheck disable=SC2086
    run "$label" linux "$linux/mvprot" $c "$f"
    # shellcheck disable=SC2086
    run "$label" windows "$windows/mvprot.exe" $c "$f"
    same "$label"
  done
done
for f in dumps/demo.dmp dumps/fw550.dmp dumps/binding-older-5-00.dmp; do
  for c in text csv "export --clock-offset -05:30" "export --format ndjson --clock-offset +01:00"; do
    label="stdin-$(basename "$f")-${c// /}"
    # shellcheck disable=SC2086
    "$linux/mvprot" $c <"$f" >"$label.linux.out" 2>"$label.linux.err"
    echo $? >"$label.linux.status"
    # shellcheck disable=SC2086
    wine_run "$windows/mvprot.exe" $c <"$f" >"$label.windows.out" 2>"$label.windows.err"
    echo $? >"$label.windows.status"
    same "$label"
  done
done
# HTML pages and exports written with -o.
for f in dumps/demo.dmp dumps/fw650.dmp; do
  b=$(basename "$f" .dmp)
  for c in html "export --format ndjson --events"; do
    out="$b-${c// /}"
    # shellcheck disable=SC2086
    "$linux/mvprot" $c -o "$out.linux" "$f"
    # shellcheck disable=SC2086
    wine_run "$windows/mvprot.exe" $c -o "$out.windows" "$f"
    compared=$((compared + 1))
    cmp -s "$out.linux" "$out.windows" || fail "$c -o $f"
  done
done

echo "compare_outputs: $compared outputs compared, $failures differ ($retried Windows runs made again after Wine lost them)"
[ $failures -eq 0 ]
