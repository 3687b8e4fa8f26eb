# ./run fuzz [SECONDS [TARGET...]]: every libFuzzer target (or the ones
# named) for SECONDS each, 60 by default; ./run fuzz coverage: the driver
# source lines that the seeds and what the runs found reach; and the fuzz
# test stage: each target's seeds and past failures once, then each target
# for a short budget.
#
# A run reads the committed seeds in fuzz/corpus/<target> and keeps what it
# finds in build/fuzz/corpus-work/<target>, so the tree stays clean and later
# runs go on from there. The test stage starts from the seeds alone each time
# (build/fuzz/corpus-stage), so that its time and result do not depend on
# what earlier runs left behind. A failing input lands in build/fuzz/artifacts/<target>;
# once its fault is fixed, copy it to fuzz/regressions/<target> so that every
# test run replays it.

QX_FUZZ_TARGETS=(reply values planning editor frames)
QX_FUZZ_BUILD=build/fuzz
# Seconds per target in ./run test; QX_FUZZ_STAGE_SECONDS overrides it.
QX_FUZZ_STAGE_SECONDS=${QX_FUZZ_STAGE_SECONDS:-15}
QX_FUZZ_FLAGS=(-rss_limit_mb=2048 -timeout=10 -print_final_stats=1)

fuzz_build() {
    configure_build fuzz "${QX_FUZZ_TARGETS[@]/#/fuzz-}"
}

fuzz_binary() { echo "$QX_FUZZ_BUILD/fuzz/fuzz-$1"; }

# fuzz_replay TARGET: the target's seeds and regressions, each once.
fuzz_replay() {
    local target=$1 inputs=() log="$QX_FUZZ_BUILD/logs/$1-replay.log"
    local dir file
    for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
        [ -d "$dir" ] || continue
        for file in "$dir"/*; do
            [ -f "$file" ] && inputs+=("$file")
        done
    done
    [ ${#inputs[@]} -gt 0 ] || { say "fuzz-$target: no seeds in fuzz/corpus/$target"; return 1; }
    mkdir -p "$QX_FUZZ_BUILD/logs"
    if ! UBSAN_OPTIONS=print_stacktrace=1 "$(fuzz_binary "$target")" -rss_limit_mb=2048 -timeout=10 \
        "${inputs[@]}" >"$log" 2>&1; then
        grep -E 'invariant failed|ERROR|SUMMARY|Running:' "$log" | tail -n 4 >&2
        say "fuzz-$target: a seed or regression input fails (log: $log)"
        return 1
    fi
    say "fuzz-$target: ${#inputs[@]} seeds and regressions pass"
}

# fuzz_run TARGET SECONDS [WORK]: fuzzes one target, keeping what it finds in
# WORK (build/fuzz/corpus-work/TARGET), then prints its figures.
fuzz_run() {
    local target=$1 seconds=$2
    local work=${3:-$QX_FUZZ_BUILD/corpus-work/$target} artifacts="$QX_FUZZ_BUILD/artifacts/$target"
    local log="$QX_FUZZ_BUILD/logs/$target.log" status=0 start=$SECONDS
    mkdir -p "$work" "$artifacts" "$QX_FUZZ_BUILD/logs"
    # The first folder takes what the run finds; the seeds are only read.
    UBSAN_OPTIONS=print_stacktrace=1 "$(fuzz_binary "$target")" "$work" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -artifact_prefix="$artifacts/" "${QX_FUZZ_FLAGS[@]}" >"$log" 2>&1 || status=$?
    fuzz_figures "$target" "$log" "$work" $((SECONDS - start))
    if [ "$status" -ne 0 ]; then
        grep -E 'invariant failed|ERROR:|SUMMARY|Test unit written' "$log" | tail -n 4 >&2
        say "fuzz-$target: FAILED after $(fuzz_stat "$log" number_of_executed_units) executions (log: $log)"
        return 1
    fi
}

fuzz_stat() { sed -n "s/^stat::$2: *//p" "$1" | tail -n 1; }

# One line per target: executions, coverage (edges and features) and the
# working corpus, also kept in build/fuzz/figures.txt for the docs.
fuzz_figures() {
    local target=$1 log=$2 work=$3 seconds=$4 last cov ft line
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    line=$(printf 'fuzz-%-8s %9s executions in %4s s, %5s edges, %6s features, corpus %s inputs' \
        "$target" "$(fuzz_stat "$log" number_of_executed_units)" "$seconds" "${cov:-?}" "${ft:-?}" "$(find "$work" -type f | wc -l)")
    say "$line"
    echo "$(date -u +%FT%TZ) $line" >>"$QX_FUZZ_BUILD/figures.txt"
}

# Source coverage of the driver core by every target's seeds, regressions
# and working corpus, from a build that records it (build/fuzz-coverage).
fuzz_coverage() {
    local build=build/fuzz-coverage target dir dirs objects=()
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DQX_WERROR=ON -DQX_BUILD_FUZZ=ON -DQX_FUZZ_COVERAGE=ON \
        -DQX_BUILD_TESTS=OFF -DQX_BUILD_TOOLS=OFF >/dev/null || return 1
    cmake --build "$build" -j "$JOBS" --target "${QX_FUZZ_TARGETS[@]/#/fuzz-}" >/dev/null || return 1
    rm -rf "$build/profiles"
    mkdir -p "$build/profiles"
    for target in "${QX_FUZZ_TARGETS[@]}"; do
        dirs=()
        for dir in "fuzz/corpus/$target" "fuzz/regressions/$target" "$QX_FUZZ_BUILD/corpus-work/$target"; do
            [ -d "$dir" ] && dirs+=("$dir")
        done
        LLVM_PROFILE_FILE="$build/profiles/$target.profraw" "$build/fuzz/fuzz-$target" -runs=0 "${dirs[@]}" \
            >"$build/profiles/$target.log" 2>&1 || { say "fuzz-$target: replay failed ($build/profiles/$target.log)"; return 1; }
        objects+=(-object "$build/fuzz/fuzz-$target")
    done
    llvm-profdata merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata" || return 1
    llvm-cov report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" \
        "$ROOT/driver" "$ROOT/modbus" "$ROOT/planning" "$ROOT/registers" "$ROOT/addressing" \
        "$build/include-roots" | tee "$build/report.txt"
    say "$(awk '/^TOTAL/ {print "fuzz coverage of the driver core: lines " $10 ", regions " $4 ", functions " $7 ", branches " $13}' "$build/report.txt")"
    mkdir -p "$QX_FUZZ_BUILD"
    echo "$(date -u +%FT%TZ) $(awk '/^TOTAL/ {print "coverage: lines " $10 ", regions " $4 ", functions " $7 ", branches " $13}' "$build/report.txt")" \
        >>"$QX_FUZZ_BUILD/figures.txt"
}

help_line fuzz "run every fuzz target: ./run fuzz [SECONDS [TARGET...]] (60 s each); ./run fuzz coverage"
cmd_fuzz() {
    if [ "${1:-}" = coverage ]; then
        fuzz_coverage
        return
    fi
    local seconds=${1:-60} target failed=()
    [ $# -gt 0 ] && shift
    if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
        echo "run fuzz: SECONDS must be a whole number above 0, not '$seconds'" >&2
        return 2
    fi
    local targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${QX_FUZZ_TARGETS[@]}")
    for target in "${targets[@]}"; do
        if [[ " ${QX_FUZZ_TARGETS[*]} " != *" $target "* ]]; then
            echo "run fuzz: unknown target '$target'; the targets are: ${QX_FUZZ_TARGETS[*]}" >&2
            return 2
        fi
    done
    deps
    fuzz_build || return 1
    for target in "${targets[@]}"; do
        fuzz_run "$target" "$seconds" || failed+=("$target")
    done
    if [ ${#failed[@]} -gt 0 ]; then
        say "fuzz: FAILED: ${failed[*]}"
        return 1
    fi
}

stage_fuzz() {
    local target failed=()
    fuzz_build || return 1
    for target in "${QX_FUZZ_TARGETS[@]}"; do
        fuzz_replay "$target" || { failed+=("$target"); continue; }
        rm -rf "$QX_FUZZ_BUILD/corpus-stage/$target"
        fuzz_run "$target" "$QX_FUZZ_STAGE_SECONDS" "$QX_FUZZ_BUILD/corpus-stage/$target" || failed+=("$target")
    done
    [ ${#failed[@]} -eq 0 ]
}
test_stage fuzz "fuzz: seeds and regressions, then every target for ${QX_FUZZ_STAGE_SECONDS} s (clang, libFuzzer, ASan + UBSan)"
