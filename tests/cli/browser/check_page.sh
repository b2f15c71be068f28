#!/usr/bin/env bash
# Loads HTML reports in headless Chromium, checks in the DOM that the
# browser built that the chart, both axes with their ticks, the rate line and
# the alarm and overflow markers are there, and takes a screenshot of each
# page (OUTDIR/NAME.png):
#   - a week of 10-minute intervals written by SAMPLE_MAKER, with a stop of
#     the protocol (a gap in the line) and one alarm and overflow of each kind;
#   - each SAMPLE dump given.
#   check_page.sh MVPROT SAMPLE_MAKER OUTDIR [SAMPLE...]
# Chromium is taken from $CHROMIUM or PATH; without it the test is skipped
# (exit 77).
set -euo pipefail
mvprot=$1 maker=$2 out=$3
shift 3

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

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --disable-quic --hide-scrollbars)
# Chromium refuses to start as root with its sandbox; users are not root.
if [ "$(id -u)" -eq 0 ]; then flags+=(--no-sandbox); fi

fail() { echo "FAIL: $*"; exit 1; }

# check_page NAME DUMP WEEK: WEEK=1 for the generated week, whose gap and
# markers are known.
check_page() {
  local name=$1 dump=$2 week=$3
  local page=$out/$name.html dom=$out/$name.dom.html
  echo "== $name ($dump)"
  "$mvprot" html -o "$page" "$dump" || [ $? -le 1 ] || fail "mvprot html $dump"
  local url="file://$(cd "$out" && pwd)/$name.html"
  # A fresh profile for every start.
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$out/profile-$name-dom" --dump-dom "$url" \
    >"$dom" 2>"$out/$name.dom.log" || fail "chromium --dump-dom failed: $(tail -3 "$out/$name.dom.log")"

  count() { grep -o -- "$1" "$dom" | wc -l; }
  need() {  # need PATTERN MIN WHAT
    local n
    n=$(count "$1")
    [ "$n" -ge "$2" ] || fail "$name: $3: $n found, at least $2 expected"
    echo "ok: $3 ($n)"
  }
  need '<svg id="chart" class="chart"' 1 "chart"
  need '<g class="axis x-axis">' 1 "time axis"
  need '<g class="axis y-axis" data-scale=' 1 "dose-rate axis"
  # Tick labels of each axis: the text elements inside its group.
  local xt yt
  xt=$(sed -n '/<g class="axis x-axis">/,/<\/g>/p' "$dom" | grep -o '<text class="tick"' | wc -l)
  yt=$(sed -n '/<g class="axis y-axis"/,/<\/g>/p' "$dom" | grep -o '<text class="tick"' | wc -l)
  [ "$xt" -ge 3 ] || fail "$name: time axis: $xt tick labels"
  [ "$yt" -ge 3 ] || fail "$name: dose-rate axis: $yt tick labels"
  echo "ok: tick labels (time $xt, dose rate $yt)"
  grep -Eq '>[0-9]{4}-[0-9]{2}-[0-9]{2}<' "$dom" || fail "$name: time axis: no date label"
  echo "ok: date labels"
  need 'µSv/h' 1 "dose-rate unit"
  need '<path class="rate-line" d="M' 1 "rate line"
  # At most two vertices per column of the plot.
  local line vertices pieces
  line=$(grep -o '<path class="rate-line" d="M[^"]*"' "$dom" | head -1)
  vertices=$(grep -o '[ML][0-9]' <<<"$line" | wc -l)
  [ "$vertices" -ge 2 ] && [ "$vertices" -le 1760 ] || fail "$name: rate line: $vertices vertices"
  echo "ok: rate line vertices ($vertices)"
  need '<g class="marker marker-[a-z-]*"><title>' 1 "alarm or overflow markers"
  need '<g class="legend">' 1 "legend"
  need '<tr class="event">' 1 "event list rows"
  [ "$(count '<script')" -eq 0 ] || fail "$name: the page holds a script"
  if [ "$week" = 1 ]; then
    grep -q '>2021-03-0[2-8]<' "$dom" || fail "week: no date label of the week's days"
    [ "$vertices" -ge 500 ] || fail "week: rate line: $vertices vertices"
    # The restart after the stop of the protocol breaks the line in two.
    pieces=$(grep -o 'M' <<<"$line" | wc -l)
    [ "$pieces" -ge 2 ] || fail "week: rate line: no gap ($pieces pieces)"
    echo "ok: rate line has a gap ($pieces pieces)"
    need '<g class="marker marker-dose-rate-alarm"><title>' 1 "dose-rate alarm marker"
    need '<g class="marker marker-dose-alarm"><title>' 1 "dose alarm marker"
    need '<g class="marker marker-overflow"><title>' 1 "overflow marker"
    need '<tr class="event">' 8 "all eight events listed"
  fi

  local shot=$out/$name.png
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$out/profile-$name-shot" --window-size=1100,1000 \
    --screenshot="$shot" "$url" >"$out/$name.shot.log" 2>&1 ||
    fail "chromium --screenshot failed: $(tail -3 "$out/$name.shot.log")"
  [ -s "$shot" ] || fail "$name: no screenshot"
  [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$name: screenshot is no PNG"
  [ "$(stat -c %s "$shot")" -gt 20000 ] || fail "$name: screenshot is nearly empty"
  echo "ok: screenshot $shot ($(stat -c %s "$shot") bytes)"
}

"$maker" "$out/week.dmp"
check_page week "$out/week.dmp" 1
for sample in "$@"; do
  [ -f "$sample" ] || fail "no sample $sample"
  check_page "$(basename "$sample" .dmp)" "$sample" 0
done
