#!/usr/bin/env bash
# mvprot export --format influx into a time-series database server of its
# own: influxd with its data and a loopback port in the build folder. The
# export of each sample is written through the server's HTTP API (precision
# s), queried back and compared with the tool's CSV rows of the same dump;
# the events with their timed events. Every interval is read back, also
# those of one device that end at the same second (a clock set back: the
# dump that GENERATOR writes). Exit 77 (skipped) with the reason when the
# server is not installed or does not start.
#
#   influx_server_test.sh MVPROT SAMPLES_DIR WORK_DIR [GENERATOR]
set -uo pipefail
tool=$1 samples=$2 work=$3 generator=${4:-}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v influxd >/dev/null || skip "influxd is not installed (Debian package influxdb, scripts/deps/optional-influx.txt)"
command -v curl >/dev/null || skip "curl is not installed"

rm -rf "$work" && mkdir -p "$work/dumps" || fail "cannot make $work"
cp "$samples"/*.dmp "$work/dumps/" || fail "cannot copy the samples"
if [ -n "$generator" ]; then "$generator" "$work/dumps" || fail "$generator"; fi
# A free loopback port: one that nothing answers on, tried from a range.
port=""
for _ in $(seq 1 50); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && ! (exec 3<>"/dev/tcp/127.0.0.1/$((p + 1))") 2>/dev/null; then
    port=$p
    break
  fi
done
[ -n "$port" ] || skip "no free loopback port"
cat >"$work/influxdb.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$((port + 1))"
[meta]
  dir = "$work/meta"
[data]
  dir = "$work/data"
  wal-dir = "$work/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[http]
  bind-address = "127.0.0.1:$port"
  log-enabled = false
CONF
influxd -config "$work/influxdb.conf" >"$work/influxd.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
url="http://127.0.0.1:$port"
up=0
for _ in $(seq 1 100); do
  if curl -s -o /dev/null -w '%{http_code}' "$url/ping" 2>/dev/null | grep -q 204; then up=1; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.2
done
[ "$up" = 1 ] || skip "influxd did not start: $(tail -3 "$work/influxd.log" | tr '\n' ' ')"

query() {  # db, InfluxQL: the answer as CSV, times in seconds
  curl -sS -G "$url/query" -H 'Accept: application/csv' --data-urlencode "db=$1" --data-urlencode "epoch=s" \
    --data-urlencode "q=$2"
}
curl -sS -XPOST "$url/query" --data-urlencode "q=CREATE DATABASE mvprot" >/dev/null || fail "CREATE DATABASE"

checked=0
repeated=0
for dump in "$work"/dumps/*.dmp; do
  name=$(basename "$dump" .dmp)
  "$tool" export --format influx "$dump" >"$work/$name.lp" || fail "$name: export --format influx"
  code=$(curl -sS -o "$work/$name.write" -w '%{http_code}' -XPOST "$url/write?db=mvprot&precision=s" \
    --data-binary @"$work/$name.lp")
  [ "$code" = 204 ] || fail "$name: the server refused the write ($code): $(cat "$work/$name.write")"
  "$tool" export --format csv "$dump" >"$work/$name.csv" || fail "$name: export --format csv"
  device=$(sed -n 2p "$work/$name.csv" | cut -d, -f1)
  # The tool's rows: end (epoch s), seconds, pulses, usv_h; every one of
  # them, those with the same end (a clock set back) too.
  tail -n +2 "$work/$name.csv" | cut -d, -f3 >"$work/$name.ends"
  date -u -f "$work/$name.ends" +%s >"$work/$name.epochs" || fail "$name: date"
  order=(-t, -k1,1n -k2,2n -k3,3n -k4,4g)
  tail -n +2 "$work/$name.csv" | cut -d, -f4,5,7 | paste -d, "$work/$name.epochs" - | sort "${order[@]}" \
    >"$work/$name.want"
  repeated=$((repeated + $(cut -d, -f1 "$work/$name.want" | uniq -d | wc -l)))
  query mvprot "SELECT seconds, pulses, usv_h FROM radiation WHERE device = '$device'" |
    tail -n +2 | cut -d, -f3- | sed 's/\r$//' | sort "${order[@]}" >"$work/$name.got"
  # The server writes floats in its own shortest form: compare numerically.
  if ! awk -F, 'NR == FNR { want[NR] = $0; n = NR; next }
       { split(want[FNR], w, ","); if ($1 != w[1] || $2 != w[2] || $3 != w[3]) exit 1
         if ((w[4] == "") != ($4 == "")) exit 1
         if (w[4] != "" && (($4 - w[4]) > 1e-9 * w[4] || (w[4] - $4) > 1e-9 * w[4])) exit 1; m = FNR }
       END { exit m == n ? 0 : 1 }' "$work/$name.want" "$work/$name.got"; then
    diff "$work/$name.want" "$work/$name.got" | head -5 >&2
    fail "$name: the rows read back differ from the tool's CSV rows"
  fi
  # Every timed event is a point of its kind's series, two of one kind in
  # the same second too.
  "$tool" export --events --format csv "$dump" | tail -n +2 | awk -F, '$2 != "" { print $2 "," $3 }' |
    wc -l >"$work/$name.events_want"
  query mvprot "SELECT event FROM radiation_event WHERE device = '$device'" | tail -n +2 | wc -l \
    >"$work/$name.events_got"
  [ "$(cat "$work/$name.events_want")" = "$(cat "$work/$name.events_got")" ] ||
    fail "$name: $(cat "$work/$name.events_got") events read back, $(cat "$work/$name.events_want") timed ones exported"
  checked=$((checked + $(wc -l <"$work/$name.want")))
done
[ "$checked" -gt 0 ] || fail "no interval was compared"
[ -z "$generator" ] || [ "$repeated" -gt 0 ] || fail "no two intervals of a device with the same end were compared"

# The merged history of the same dumps, where the build has the store: the
# same points as the dumps' own exports.
if "$tool" history add "$work/history.db" "$work"/dumps/*.dmp >/dev/null 2>&1; then
  curl -sS -XPOST "$url/query" --data-urlencode "q=CREATE DATABASE merged" >/dev/null || fail "CREATE DATABASE"
  "$tool" history export --format influx "$work/history.db" >"$work/history.lp" || fail "history export --format influx"
  code=$(curl -sS -o "$work/history.write" -w '%{http_code}' -XPOST "$url/write?db=merged&precision=s" \
    --data-binary @"$work/history.lp")
  [ "$code" = 204 ] || fail "history: the server refused the write ($code): $(cat "$work/history.write")"
  for m in radiation radiation_event; do
    a=$(query mvprot "SELECT * FROM $m" | tail -n +2 | cut -d, -f3- | sort)
    b=$(query merged "SELECT * FROM $m" | tail -n +2 | cut -d, -f3- | sort)
    [ -n "$a" ] && [ "$a" = "$b" ] || fail "history: the points of $m differ from those of the dumps' exports"
  done
fi
echo "influx: $checked intervals written, read back and compared ($repeated ends repeated within a device)"
