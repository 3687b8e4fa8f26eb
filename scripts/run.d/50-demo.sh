# ./run demo: the host console polling the simulated PLC.

help_line demo "poll a simulated PLC with the host console"
cmd_demo() {
    # Only what the demo builds and runs: no test tool chain.
    deps demo
    # QX_DEMO_BUILD names another configured build folder to take the programs
    # from; else the default build when it is configured (./run build, ./run
    # test), else a build of its own without the tests, which need GoogleTest.
    local build=${QX_DEMO_BUILD:-build/default}
    if [ -z "${QX_DEMO_BUILD:-}" ] && [ ! -f build/default/CMakeCache.txt ]; then
        build=build/demo
        [ -f "$build/CMakeCache.txt" ] ||
            cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_TESTS=OFF >/dev/null
    fi
    # A build folder configured before the tools existed learns of them here.
    cmake "$build" >/dev/null && cmake --build "$build" -j "$JOBS" --target qx-host qx-sim
    local host=$build/tools/qx-host/qx-host sim=$build/tools/qx-sim/qx-sim
    if [ ! -x "$host" ] || [ ! -x "$sim" ]; then
        echo "./run demo: qx-host or qx-sim was not built (see the configure output above)" >&2
        return 1
    fi

    say "qx-host --simulate: the built-in simulated PLC, named so on the first line"
    "$host" --simulate --cycles 1 | head -n 1 || true

    say "qx-sim: a simulated PLC with recognisable memory on a pseudo-terminal, at a real line's pace"
    coproc DEMO_SIM { exec "$sim" --pattern --paced; }
    local sim_pid=$DEMO_SIM_PID device=""
    # Its first line is the device to connect to.
    if ! IFS= read -r -t 10 device <&"${DEMO_SIM[0]}" || [ -z "$device" ]; then
        echo "./run demo: qx-sim did not name its pseudo-terminal" >&2
        kill -TERM "$sim_pid" 2>/dev/null || true
        return 1
    fi

    local status=0
    say "qx-host: one polling cycle; V100 and Y1 before the write"
    "$host" --port "$device" --read V:100 --read Y:1 --cycles 1 | grep -E '^(variable|V100|Y1) ' || status=$?

    if [ "$status" -eq 0 ]; then
        say "qx-host: polling for 4 s, writing V100 = 4660 and Y1 = 1 after the first cycle"
        "$host" --port "$device" --read V:100 --read Y:1 --duration 4 --write V:100=4660 --write Y:1=1 --once V:0:4 ||
            status=$?
    fi
    if [ "$status" -eq 0 ]; then
        say "a new qx-host reads the written values back from the simulated PLC"
        "$host" --port "$device" --read V:100 --read Y:1 --cycles 1 | grep -E '^(variable|V100|Y1) ' || status=$?
    fi
    # The trend chart of a few seconds' polling, a page that opens offline.
    local chart=$ROOT/demo-chart.html
    if [ "$status" -eq 0 ]; then
        say "qx-host: polling for 3 s with a trend chart of every variable"
        "$host" --port "$device" --read V:0:4 --read V:100 --read M:0:8 --read Y:1 --interval 250 --duration 3 \
            --chart "$chart" | tail -n 4 || status=$?
    fi

    say "qx-sim: stopped, with what it served"
    kill -TERM "$sim_pid" 2>/dev/null || true
    cat <&"${DEMO_SIM[0]}" || true
    wait "$sim_pid" || status=$?
    [ "$status" -eq 0 ] && say "the chart: $chart (open it in a browser)"
    return "$status"
}
