# ./run bench: the benchmarks of the release build, each figure printed
# beside its target, and the end-to-end comparison of the host console with
# a plain libmodbus master against the paced simulator, then the field's
# lines (bench/field-lines.sh: USB latency, the station scan), then qx-host.exe's
# live table in a Wine console (bench/wine-console.sh). Not a test stage:
# speed is measured here only. ./run test just builds the release preset, so
# that the benchmarks keep compiling. QX_BENCH_CPUS (e.g. 12-14) pins the
# end-to-end programs to those cores.

help_line bench "release build: benchmarks and end-to-end line efficiency, each figure against its target"
cmd_bench() {
    deps
    configure_build release
    local e2e=() runs=build/release/end-to-end.csv
    if bench/end-to-end.sh build/release 2 5 >"$runs"; then
        e2e=(--e2e="$runs")
    else
        say "end-to-end comparison not run (see above); the other figures follow"
    fi
    local status=0
    build/release/bench/qx-bench "${e2e[@]}" "$@" || status=$?
    say "the chart of a day's log: 30 variables, a cycle a second"
    build/release/bench/qx-chart-bench || status=$?
    # USB latency's cost, and the scan against its target.
    bench/field-lines.sh build/release 2 || status=$?
    # qx-host.exe's live table in a Wine console: its redraws and Ctrl-C.
    local qt
    if windows_build windows && qt=$(QX_JOBS=$JOBS "$ROOT/scripts/build-qt-mingw"); then
        bench/wine-console.sh build/windows build/release "$(windows_dll_dirs "$qt")" 5 || status=$?
    else
        say "the Windows console's figures not measured: build/windows did not build (see above)"
        status=1
    fi
    return "$status"
}

stage_bench_build() { configure_build release; }
test_stage bench_build "build the release preset with the benchmarks (built only; ./run bench runs them)"
