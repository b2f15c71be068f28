#!/usr/bin/env bash
# The history commands of the Windows tool under Wine against the Linux
# tool's, byte for byte, and the Windows side of the store: paths with drive
# letters, "\", the "\\?\" prefix and names outside the ANSI code page,
# outputs that would be the store itself, two imports into one file at
# once, and imports killed at random points.
#   history_windows.sh LINUX_BIN WINDOWS_BIN WORK SOURCE
# Every command is compared: add, devices, dumps (less the import time),
# export, summary, html, dump.
set -uo pipefail
linux=$1 windows=$2 work=$3 src=$4
wine_run() { "$src/scripts/wine-run.sh" "$@"; }
win() { wine_run "$windows/mvprot.exe" "$@"; }
# The Windows name of a path of this machine: Wine's drive Z: is its root.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

rm -rf "$work"
mkdir -p "$work/dumps"
cd "$work" || exit 1
cp "$src"/samples/*.dmp dumps/
"$linux/mvprot_compare_dumps" dumps 120 >/dev/null || exit 1
mkdir -p binding-dumps
"$linux/mvprot_make_binding_dumps" binding-dumps >/dev/null || exit 1
for f in binding-dumps/*.dmp; do cp "$f" "dumps/binding-$(basename "$f" .dmp | tr . -).dmp"; done
dumps=(dumps/*.dmp)

failures=0 compared=0
fail() {
  echo "DIFFERS: $*"
  failures=$((failures + 1))
}
# same NAME: the Linux and Windows runs' output, messages and statuses.
same() {
  compared=$((compared + 1))
  for part in out err status; do
    cmp -s "$1.linux.$part" "$1.windows.$part" || { fail "$1 ($part)"; diff "$1.linux.$part" "$1.windows.$part" | head -5; return; }
  done
}
# both NAME ARGS...: the same command on both sides; "DB" stands for each
# side's store, given to the Windows tool as a drive-letter path with "\".
both() {
  local name=$1
  shift
  local l=() w=() a
  for a in "$@"; do
    if [ "$a" = DB ]; then l+=(linux.db) w+=("$(winpath windows.db)"); else l+=("$a") w+=("$a"); fi
  done
  "$linux/mvprot" "${l[@]}" >"$name.linux.out" 2>"$name.linux.err" </dev/null
  echo $? >"$name.linux.status"
  win "${w[@]}" >"$name.windows.out" 2>"$name.windows.err" </dev/null
  echo $? >"$name.windows.status"
  # The messages name the store by the path each side was given.
  sed -i "s|$(winpath windows.db | sed 's/\\/\\\\/g')|linux.db|g" "$name.windows.err" "$name.windows.out"
  same "$name"
}

# Every command on the same dumps, imported in two batches, the second
# with a clock offset (known and conflicting intervals among them).
half=$((${#dumps[@]} / 2))
both add-1 history add DB "${dumps[@]:0:$half}"
both add-2 history add --clock-offset +01:00 DB "${dumps[@]:$half}"
both add-again history add DB "${dumps[@]:0:5}"
both devices history devices DB
for c in "" "--events" "--format ndjson" "--format ndjson --events" "--from 2021-03-01 --to 2021-11-03T08:00"; do
  # shellcheck disable=SC2086
  both "export${c// /}" history export DB $c
done
while IFS=$'\t' read -r serial _; do
  both "export-device-$serial" history export DB --device "$serial"
  both "summary-$serial" history summary DB --device "$serial" --json
  both "html-$serial" history html DB --device "$serial"
done < <("$linux/mvprot" history devices linux.db | tail -n +2 | head -4)
both dump-3 history dump DB 3
# The dumps without the time of their import, which differs.
for side in linux windows; do
  tool="$linux/mvprot" db=linux.db
  [ $side = windows ] && tool="$windows/mvprot.exe" db=windows.db
  if [ $side = windows ]; then win history dumps "$(winpath $db)"; else "$tool" history dumps $db; fi |
    cut -f1-3,5- >"dumps.$side.out"
done
compared=$((compared + 1))
cmp -s dumps.linux.out dumps.windows.out || fail "history dumps"
[ "$(wc -l <dumps.linux.out)" -gt 100 ] || fail "history dumps lists $(wc -l <dumps.linux.out) lines"
both missing history export "$(pwd)/no-such.db"
both not-a-history history add dumps/demo.dmp dumps/fw550.dmp

# Paths: forward slashes, "\", the "\\?\" prefix and a name outside the
# ANSI code page all reach the same store.
expected=$(win history export "$(winpath windows.db)" | md5sum)
for p in "$(pwd)/windows.db" "\\\\?\\$(winpath windows.db)"; do
  compared=$((compared + 1))
  [ "$(win history export "$p" | md5sum)" = "$expected" ] || fail "the store as $p"
done
cp windows.db "Zähler €.db"
compared=$((compared + 1))
[ "$(win history export "$(winpath "Zähler €.db")" | md5sum)" = "$expected" ] || fail "a store named outside the code page"
compared=$((compared + 1))
win history add "$(winpath "Zähler €.db")" dumps/demo.dmp 2>&1 | grep -q "already imported as dump" ||
  fail "an import into the store named outside the code page"

# An output that is the store itself, by another spelling of its path, is
# refused and the store is left whole.
before=$(md5sum <windows.db)
win history export "$(winpath windows.db)" -o "$(pwd)/windows.db" >refused.out 2>refused.err
status=$?
compared=$((compared + 1))
[ $status -ne 0 ] && [ "$(md5sum <windows.db)" = "$before" ] || fail "history export -o onto the store (status $status)"

# Two imports into one new file at once: both succeed and the union is
# stored once, as one import after the other stores it.
rm -f together.db* oneafter.db*
win history add "$(winpath together.db)" "${dumps[@]:0:$half}" >a.out 2>a.err &
first=$!
win history add "$(winpath together.db)" "${dumps[@]:$half}" >b.out 2>b.err
second=$?
wait $first
first=$?
# Where the halves conflict, the one imported first keeps its values.
"$linux/mvprot" history add oneafter.db "${dumps[@]:0:$half}" "${dumps[@]:$half}" >/dev/null 2>&1
"$linux/mvprot" history add otherfirst.db "${dumps[@]:$half}" "${dumps[@]:0:$half}" >/dev/null 2>&1
win history export "$(winpath together.db)" --format ndjson >together.ndjson
compared=$((compared + 1))
if [ $first -gt 3 ] || [ $second -gt 3 ]; then
  fail "two imports at once: statuses $first and $second"
  cat a.err b.err | head -5
elif ! cmp -s together.ndjson <("$linux/mvprot" history export oneafter.db --format ndjson) &&
  ! cmp -s together.ndjson <("$linux/mvprot" history export otherfirst.db --format ndjson); then
  fail "two imports at once: the union differs from one import after the other"
fi

# Imports killed at random points: afterwards the file opens, and importing
# the same dumps again gives exactly the history of one whole import (a dump
# left half in would count as imported with records missing). All dumps
# take the Windows tool here about 0.8 s.
"$linux/mvprot" history add clean.db "${dumps[@]}" >/dev/null 2>&1
"$linux/mvprot" history export clean.db --format ndjson >clean.ndjson
# The tool prints a group's lines once the group is committed: the kill
# comes when the first group's lines are out, after a further delay of up
# to 60 ms that varies from try to try, so that it falls inside the second
# group (which takes the Windows tool about 100 ms here) or just after it; until three imports were cut with some of their dumps in
# (thirty at most). Waiting for the lines instead of for a fixed time keeps
# the kill inside the import however slowly Wine starts on a loaded machine.
hits=0 cut=0 tries=0
while [ $cut -lt 3 ] && [ $tries -lt 30 ]; do
  tries=$((tries + 1))
  rm -f killed.db* first.out
  # exec: the job's process is the Windows program itself, so that the kill
  # ends the import and not only a shell that waits for it.
  (exec "$src/scripts/wine-run.sh" "$windows/mvprot.exe" history add "$(winpath killed.db)" "${dumps[@]}" >first.out 2>/dev/null) &
  pid=$!
  for _ in $(seq 1 3000); do
    [ -s first.out ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.01
  done
  sleep "0.$(printf '%03d' $(((tries * 17) % 60)))"
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  [ $? -eq 137 ] && hits=$((hits + 1))
  win history add "$(winpath killed.db)" "${dumps[@]}" >killed.out 2>killed.err
  status=$?
  some_in=$(grep -c "already imported as" killed.out)
  some_new=$(grep -c "new intervals, " killed.out)
  # Only the closing line counts new intervals when all dumps were in.
  [ "$some_in" -gt 0 ] && [ "$some_new" -gt 1 ] && cut=$((cut + 1))
  compared=$((compared + 1))
  if [ $status -gt 3 ]; then
    fail "the import after a killed one: status $status"
    head -3 killed.err
  elif ! cmp -s <(win history export "$(winpath killed.db)" --format ndjson) clean.ndjson; then
    fail "the history after a killed import differs from one whole import"
  fi
done 2>/dev/null
echo "history_windows: $hits of $tries imports killed, $cut of them with some of their dumps in"
[ $cut -gt 0 ] || fail "no import was killed with some of its dumps in"

echo "history_windows: ${#dumps[@]} dumps, $compared comparisons, $failures differ"
[ $failures -eq 0 ]
