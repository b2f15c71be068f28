#!/usr/bin/env bash
# Loads the HTML report of a long dump in headless Chromium, checks in the
# DOM that the browser built that the chart, both axes with their ticks, the
# rate line and the alarm and overflow markers are there, and takes a
# screenshot (OUTDIR/page.png).
#   check_page.sh MVPROT SAMPLE_MAKER OUTDIR [DUMP]
# DUMP defaults to a week of 10-minute intervals written by SAMPLE_MAKER.
# Chromium is taken from $CHROMIUM or PATH; without it the test is skipped
# (exit 77).
set -euo pipefail
mvprot=$1 maker=$2 out=$3 dump=${4:-}

browser=${CHROMIUM:-}
if [ -z "$browser" ]; then
  for name in chromium chromium-browser google-chrome; do
    if command -v "$name" >/dev/null; then browser=$(command -v "$name"); break; fi
  done
fi
if [ -z "$browser" ] || [ ! -x "$browser" ]; then
  echo "SKIPPED: no Chromium on PATH (install the Debian package chromium: scripts/ensure-deps.sh)"
  exit 77
fi

rm -rf "$out"
mkdir -p "$out"
if [ -z "$dump" ]; then
  dump=$out/week.dmp
  "$maker" "$dump"
fi
"$mvprot" html -o "$out/page.html" "$dump"

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --disable-quic --hide-scrollbars --user-data-dir="$out/profile")
# Chromium refuses to start as root with its sandbox; users are not root.
if [ "$(id -u)" -eq 0 ]; then flags+=(--no-sandbox); fi
url="file://$(cd "$out" && pwd)/page.html"

fail() { echo "FAIL: $*"; exit 1; }

timeout 120 "$browser" "${flags[@]}" --dump-dom "$url" >"$out/dom.html" 2>"$out/chromium-dom.log" ||
  fail "chromium --dump-dom failed: $(tail -3 "$out/chromium-dom.log")"

dom=$out/dom.html
count() { grep -o -- "$1" "$dom" | wc -l; }
need() {  # need PATTERN MIN WHAT
  local n
  n=$(count "$1")
  [ "$n" -ge "$2" ] || fail "$3: $n found, at least $2 expected"
  echo "ok: $3 ($n)"
}

need '<svg id="chart" class="chart"' 1 "chart"
need '<g class="axis x-axis">' 1 "time axis"
need '<g class="axis y-axis">' 1 "dose-rate axis"
# Tick labels of each axis: the text elements inside its group.
xt=$(sed -n '/<g class="axis x-axis">/,/<\/g>/p' "$dom" | grep -o '<text class="tick"' | wc -l)
yt=$(sed -n '/<g class="axis y-axis">/,/<\/g>/p' "$dom" | grep -o '<text class="tick"' | wc -l)
[ "$xt" -ge 3 ] || fail "time axis: $xt tick labels"
[ "$yt" -ge 3 ] || fail "dose-rate axis: $yt tick labels"
echo "ok: tick labels (time $xt, dose rate $yt)"
grep -q '>2021-03-0[0-9]<' "$dom" || fail "time axis: no date label of the sample's days"
echo "ok: date labels"
need 'µSv/h' 1 "dose-rate unit"
need '<path class="rate-line" d="M' 1 "rate line"
# The week's line has about two vertices per column, none beyond the plot width.
vertices=$(grep -o '<path class="rate-line" d="M[^"]*"' "$dom" | head -1 | grep -o '[ML][0-9]' | wc -l)
[ "$vertices" -ge 500 ] && [ "$vertices" -le 1760 ] || fail "rate line: $vertices vertices"
echo "ok: rate line vertices ($vertices)"
# The restart after the stop of the protocol breaks the line in two.
pieces=$(grep -o '<path class="rate-line" d="M[^"]*"' "$dom" | head -1 | grep -o 'M' | wc -l)
[ "$pieces" -ge 2 ] || fail "rate line: no gap ($pieces pieces)"
echo "ok: rate line has a gap ($pieces pieces)"
need '<g class="marker marker-dose-rate-alarm"><title>' 1 "dose-rate alarm marker"
need '<g class="marker marker-dose-alarm"><title>' 1 "dose alarm marker"
need '<g class="marker marker-overflow"><title>' 1 "overflow marker"
need '<g class="legend">' 1 "legend"
need '<tr class="event">' 5 "event list rows"
[ "$(count '<script')" -eq 0 ] || fail "the page holds a script"

timeout 120 "$browser" "${flags[@]}" --window-size=1100,1000 --screenshot="$out/page.png" "$url" \
  >"$out/chromium-shot.log" 2>&1 || fail "chromium --screenshot failed: $(tail -3 "$out/chromium-shot.log")"
[ -s "$out/page.png" ] || fail "no screenshot"
[ "$(head -c 8 "$out/page.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "screenshot is no PNG"
[ "$(stat -c %s "$out/page.png")" -gt 20000 ] || fail "screenshot is nearly empty"
echo "ok: screenshot $out/page.png ($(stat -c %s "$out/page.png") bytes)"
