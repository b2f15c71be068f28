#!/usr/bin/env bash
# history watch of the Windows tool under Wine, through the folder's change
# notifications and through listings (--poll): a dump there before the
# start, one written in three parts, one renamed into the folder, the same
# bytes again under another name, a burst of 200 (every other one renamed
# in), files that are no dump; then Ctrl+C (Wine turns SIGINT into the
# console's CTRL_C_EVENT). Each dump is imported once and whole, the others
# named, skipped and kept, and the tool ends with 130.
#   history_watch_windows.sh LINUX_BIN WINDOWS_BIN WORK SOURCE
set -uo pipefail
linux=$1 windows=$2 work=$3 src=$4
# The Windows name of a path of this machine: Wine's drive Z: is its root.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
failures=0 mode=""
fail() {
  echo "FAILED ($mode): $*"
  failures=$((failures + 1))
}
# wait_for SECONDS COMMAND...: until the command succeeds; false when the
# time ran out.
wait_for() {
  local limit=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.1
  done
}
# lines FILE TEXT: how many lines of FILE hold TEXT.
lines() { grep -cF -- "$2" "$1"; }
imports_at_least() { [ "$(lines "$1" ": dump ")" -ge "$2" ] && [ "$(lines "$1" "copy.dmp: already imported")" -ge 1 ]; }

rm -rf "$work"
mkdir -p "$work/dumps"
cd "$work" || exit 1
burst=200
"$linux/mvprot_make_watch_dumps" dumps $((burst + 3)) || exit 1
expected=$((burst + 3))  # before, slow, renamed and the burst

for mode in notified poll; do
  dir=$mode/in db=$mode/h.db
  mkdir -p "$dir"
  options=(--settle 0.4)
  [ $mode = poll ] && options+=(--poll)
  cp dumps/w0000.dmp "$dir/before.dmp"
  echo "not a dump" >"$dir/notes.txt"
  printf '\001\000\002' >"$dir/binary.dat"
  : >"$mode/out"
  "$src/scripts/wine-run.sh" "$windows/mvprot.exe" history watch "${options[@]}" "$(winpath "$db")" \
    "$(winpath "$dir")" >"$mode/out" 2>"$mode/err" </dev/null &
  pid=$!
  wait_for 60 grep -q "before.dmp: dump" "$mode/out" || fail "before.dmp was not imported: $(head -3 "$mode/err")"
  # Written in three parts with pauses shorter than the settle time.
  size=$(stat -c %s dumps/w0001.dmp) third=$(($(stat -c %s dumps/w0001.dmp) / 3))
  head -c $third dumps/w0001.dmp >"$dir/slow.dmp"
  sleep 0.15
  tail -c +$((third + 1)) dumps/w0001.dmp | head -c $third >>"$dir/slow.dmp"
  sleep 0.15
  tail -c $((size - 2 * third)) dumps/w0001.dmp >>"$dir/slow.dmp"
  # Written under a hidden name and renamed into place when complete; then
  # the same bytes under another name, which the store refuses.
  cp dumps/w0002.dmp "$dir/.renamed.part"
  mv "$dir/.renamed.part" "$dir/renamed.dmp"
  wait_for 30 grep -q "renamed.dmp: dump" "$mode/out" || fail "renamed.dmp was not imported"
  cp dumps/w0002.dmp "$dir/copy.dmp"
  for i in $(seq 3 $((burst + 2))); do
    name=$(printf 'w%04d.dmp' "$i")
    if [ $((i % 2)) = 0 ]; then
      cp "dumps/$name" "$dir/$name"
    else
      cp "dumps/$name" "$dir/.$name" && mv "$dir/.$name" "$dir/$name"
    fi
  done
  wait_for 120 imports_at_least "$mode/out" $expected || fail "$(lines "$mode/out" ": dump ") of $expected imported"
  sleep 1  # time for a second import of anything, which must not come
  kill -INT $pid
  wait $pid
  status=$?
  [ $status = 130 ] || fail "exit status $status after Ctrl+C, not 130"

  # Each dump once, and whole.
  [ "$(lines "$mode/out" ": dump ")" = $expected ] || fail "$(lines "$mode/out" ": dump ") imports, not $expected"
  twice=$(sed -n 's/^.*\\\([^\\]*\): dump .*$/\1/p' "$mode/out" | sort | uniq -d)
  [ -z "$twice" ] || fail "imported twice: $twice"
  [ "$(lines "$mode/out" "already imported")" = 1 ] && [ "$(lines "$mode/out" "copy.dmp: already imported")" = 1 ] ||
    fail "already imported: $(grep -F "already imported" "$mode/out" | head -3)"
  [ "$("$linux/mvprot" history dumps "$db" | tail -n +2 | wc -l)" = $expected ] ||
    fail "the store holds $("$linux/mvprot" history dumps "$db" | tail -n +2 | wc -l) dumps, not $expected"
  for name in before slow renamed w0003 w0202; do
    id=$(sed -n "s/^.*\\\\$name\\.dmp: dump \\([0-9]*\\),.*$/\\1/p" "$mode/out")
    [ -n "$id" ] && "$linux/mvprot" history dump "$db" "$id" | cmp -s - "$dir/$name.dmp" ||
      fail "$name.dmp is not stored as its file holds it (dump ${id:-none})"
  done
  # Named, skipped, kept; the hidden and the half-written file never looked
  # at; notifications used where they were asked for.
  [ "$(lines "$mode/err" "notes.txt: no dump")" = 1 ] || fail "notes.txt: $(cat "$mode/err")"
  [ "$(lines "$mode/err" "binary.dat: no dump text")" = 1 ] || fail "binary.dat: $(cat "$mode/err")"
  [ "$(wc -l <"$mode/err")" = 2 ] || fail "other messages: $(grep -vF -e notes.txt -e binary.dat "$mode/err" | head -3)"
  [ -f "$dir/notes.txt" ] && [ -f "$dir/binary.dat" ] || fail "a skipped file was not kept"
done

echo "history_watch_windows: $expected dumps through notifications and through listings, $failures failures"
[ $failures = 0 ]
