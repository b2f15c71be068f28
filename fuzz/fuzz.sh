#!/usr/bin/env bash
# Builds and runs the libFuzzer targets: the report run (fuzz_report,
# fuzz_report_structured) and what the tool builds on it (fuzz_records,
# fuzz_export_writer, fuzz_tool_input, fuzz_store_import, fuzz_store_file).
#
#   fuzz/fuzz.sh build [BUILD_DIR]
#       clang build of every target (AddressSanitizer,
#       UndefinedBehaviorSanitizer, libFuzzer) in BUILD_DIR (default build/fuzz)
#   fuzz/fuzz.sh run [SECONDS] [JOBS] [TARGET...]
#       fuzzes the targets (default all) for SECONDS each (default 180), JOBS
#       processes per target (default 1), all at the same time. New inputs and
#       findings go to fuzz/findings/ (not in git); the figures are printed at
#       the end. A long run of one target: fuzz/fuzz.sh run 3600 4 fuzz_store_file
#   fuzz/fuzz.sh ci BUILD_DIR
#       the short run of the test suite: builds in BUILD_DIR and fuzzes the
#       report targets for MVPROT_FUZZ_SECONDS (default 60) seconds and the
#       others for MVPROT_FUZZ_EXTRA_SECONDS (default 15); fails on a finding
#   fuzz/fuzz.sh minimize
#       merges fuzz/findings/corpus-* into the smallest set of inputs that keeps
#       their coverage and writes it to fuzz/corpus/ (the committed corpus)
#   fuzz/fuzz.sh seeds [TEST_BUILD_DIR]
#       writes the dump builder's seed dumps and the samples into fuzz/corpus/
#   fuzz/fuzz.sh coverage [DIR...]
#       line and branch coverage of the library by the inputs in DIR...
#       (default fuzz/corpus and fuzz/regressions), from a clang coverage build
#       in build/fuzz-coverage
#
# Exit status 77: clang or its libFuzzer runtime is missing (the suite is
# skipped; scripts/deps/optional-fuzz.txt names the Debian packages).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
report_targets=(fuzz_report fuzz_report_structured)
extra_targets=(fuzz_records fuzz_export_writer fuzz_tool_input fuzz_store_import fuzz_store_file)
targets=("${report_targets[@]}" "${extra_targets[@]}")

# The clang of the Debian packages in scripts/deps/optional-fuzz.txt:
# clang++, or the versioned clang++-14 that package clang-14 installs.
clangxx=""
for c in clang++ clang++-14; do
    if command -v "$c" >/dev/null 2>&1; then clangxx="$c"; break; fi
done
clangc="${clangxx/clang++/clang}"

have_libfuzzer() {
    [ -n "$clangxx" ] || return 1
    local probe
    probe="$(mktemp -d)"
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$probe/p.cpp"
    if "$clangxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
        rm -rf "$probe"
        return 0
    fi
    rm -rf "$probe"
    return 1
}

build() {
    local dir="$1"
    if ! have_libfuzzer; then
        echo "fuzz: clang++ with libFuzzer is missing (install: $(grep -v '^#' "$root/scripts/deps/optional-fuzz.txt" | tr '\n' ' '))" >&2
        exit 77
    fi
    CC="$clangc" CXX="$clangxx" cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMVPROT_SANITIZE=ON -DMVPROT_TESTS=OFF -DMVPROT_FUZZ=ON -DMVPROT_WERROR=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" >/dev/null
}

# fuzz_target BUILD_DIR TARGET SECONDS JOBS WORK_DIR: fuzzes one target;
# its new inputs go to WORK_DIR/corpus-TARGET, findings to WORK_DIR.
fuzz_target() {
    local dir="$1" target="$2" seconds="$3" jobs="$4" work="$5"
    local corpus="$work/corpus-$target" logs="$work/logs-$target"
    local max_len=16384 seeds="$here/corpus"
    [ "$target" = fuzz_report_structured ] && max_len=140000  # a 0xFFFF-byte listing is 139,264
    if [ "$target" = fuzz_store_file ]; then
        max_len=131072  # the seed stores are 56 and 80 KiB
        seeds="$here/corpus-store"
    fi
    mkdir -p "$corpus" "$logs"
    (
        cd "$logs"
        "$dir/bin/$target" "$corpus" "$seeds" "$here/regressions" \
            -dict="$here/dump.dict" -max_len=$max_len -timeout=10 -rss_limit_mb=4096 \
            -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/" -jobs="$jobs" -workers="$jobs" >"$logs/main.log" 2>&1
    )
}

# Figures of a finished run: executions, coverage, corpus size.
report() {
    local work="$1" target logs
    for target in "${targets[@]}"; do
        logs="$work/logs-$target"
        [ -d "$logs" ] || continue
        local execs=0 cov=0 ft=0 f n c
        # Each process logs to fuzz-N.log; main.log repeats what they wrote.
        for f in "$logs"/fuzz-*.log; do
            [ -e "$f" ] || continue
            n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$f" | tail -1 | grep -o '[0-9]*$' || true)
            execs=$((execs + ${n:-0}))
            c=$(grep -o 'cov: [0-9]*' "$f" | tail -1 | grep -o '[0-9]*' || true)
            [ "${c:-0}" -gt "$cov" ] && cov=$c
            c=$(grep -o 'ft: [0-9]*' "$f" | tail -1 | grep -o '[0-9]*' || true)
            [ "${c:-0}" -gt "$ft" ] && ft=$c
        done
        echo "fuzz: $target: $execs executions, coverage $cov edges ($ft features), corpus $(ls "$work/corpus-$target" | wc -l) new inputs"
    done
}

findings_of() {
    ls "$1"/crash-* "$1"/leak-* "$1"/timeout-* "$1"/oom-* 2>/dev/null || true
}

# run BUILD_DIR SECONDS EXTRA_SECONDS JOBS WORK_DIR [TARGET...]: the report
# targets for SECONDS, the others for EXTRA_SECONDS (0: not run).
run() {
    local dir="$1" seconds="$2" extra="$3" jobs="$4" work="$5"
    shift 5
    local chosen=("$@")
    [ ${#chosen[@]} -gt 0 ] || chosen=("${targets[@]}")
    build "$dir"
    mkdir -p "$work"
    echo "fuzz: ${chosen[*]} for ${seconds}s (${extra}s beyond the report), $jobs process(es) each; findings in $work" >&2
    local pids=() t s
    for t in "${chosen[@]}"; do
        s="$seconds"
        [[ " ${report_targets[*]} " == *" $t "* ]] || s="$extra"
        [ "$s" -gt 0 ] || continue
        fuzz_target "$dir" "$t" "$s" "$jobs" "$work" &
        pids+=($!)
    done
    local status=0
    for t in "${pids[@]}"; do wait "$t" || status=1; done
    report "$work"
    local found
    found="$(findings_of "$work")"
    if [ -n "$found" ]; then
        echo "fuzz: findings (reproduce with $dir/bin/TARGET FILE, TARGET as the log names it):" >&2
        echo "$found" >&2
        for t in "${targets[@]}"; do tail -n 40 "$work/logs-$t"/fuzz-*.log 2>/dev/null | grep -A30 -m1 'ERROR\|property broken' >&2 || true; done
        return 1
    fi
    [ "$status" -eq 0 ] || { echo "fuzz: a fuzzer ended abnormally; see $work/logs-*" >&2; return 1; }
}

cmd="${1:-run}"
case "$cmd" in
    build)
        build "${2:-$root/build/fuzz}"
        echo "fuzz: built ${targets[*]} in ${2:-$root/build/fuzz}/bin" >&2
        ;;
    run)
        seconds="${2:-180}"
        run "$root/build/fuzz" "$seconds" "$seconds" "${3:-1}" "$here/findings" "${@:4}"
        ;;
    ci)
        dir="${2:?build folder}"
        work="$dir/run"
        rm -rf "$work"
        run "$dir" "${MVPROT_FUZZ_SECONDS:-60}" "${MVPROT_FUZZ_EXTRA_SECONDS:-15}" 1 "$work"
        ;;
    minimize)
        # The committed corpus stays; what the fuzzers found is added where it
        # reaches an edge of the library that nothing before reached (edges,
        # not hit counts, so the corpus stays at a few hundred inputs).
        build "$root/build/fuzz"
        merged="$(mktemp -d)"
        cp "$here"/corpus/* "$merged"/
        "$root/build/fuzz/bin/fuzz_report" -merge=1 -use_counters=0 -max_len=140000 "$merged" \
            "$here"/findings/corpus-* >/dev/null 2>&1
        for f in "$merged"/*; do
            [ -e "$here/corpus/$(basename "$f")" ] || cp "$f" "$here/corpus/found-$(basename "$f").dmp"
        done
        rm -rf "$merged"
        echo "fuzz: fuzz/corpus holds $(ls "$here/corpus" | wc -l) inputs" >&2
        ;;
    seeds)
        tdir="${2:-$root/build/test}"
        cmake --build "$tdir" --target fuzz_make_seeds >/dev/null
        "$tdir/bin/fuzz_make_seeds" "$here/corpus"
        for s in "$root"/samples/*.dmp; do [ -e "$s" ] && cp "$s" "$here/corpus/sample-$(basename "$s")"; done
        echo "fuzz: fuzz/corpus holds $(ls "$here/corpus" | wc -l) inputs" >&2
        ;;
    coverage)
        command -v llvm-cov >/dev/null && command -v llvm-profdata >/dev/null || {
            echo "fuzz: llvm-cov and llvm-profdata are missing" >&2
            exit 77
        }
        dir="$root/build/fuzz-coverage"
        CC="$clangc" CXX="$clangxx" cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DMVPROT_TESTS=ON -DMVPROT_WERROR=ON \
            -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
        cmake --build "$dir" -j "$(nproc)" --target fuzz_corpus_run >/dev/null
        shift
        [ $# -gt 0 ] || set -- "$here/corpus" "$here/regressions"
        rm -f "$dir"/corpus-*.profraw
        LLVM_PROFILE_FILE="$dir/corpus-%p.profraw" "$dir/bin/fuzz_corpus_run" "$@"
        llvm-profdata merge -sparse "$dir"/corpus-*.profraw -o "$dir/corpus.profdata"
        llvm-cov report "$dir/bin/fuzz_corpus_run" -instr-profile="$dir/corpus.profdata" "$root/UnmanagedWrap"
        ;;
    *)
        sed -n '2,31p' "$0" >&2
        exit 64
        ;;
esac
