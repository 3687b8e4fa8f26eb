#!/usr/bin/env bash
# The end-to-end comparison: qx-sim on a pseudo-terminal, polled in turn by
# qx-host and by the plain libmodbus master (bench/modbus-master.cpp), with
# the same variables, block size and station, so both send the same read
# requests. The master runs twice: as libmodbus sends (the next request as
# soon as the reply is in) and keeping the 3.5-character silence before each
# request that RTU framing asks for and qx-host keeps.
#
#   bench/end-to-end.sh BUILD_DIR [SECONDS_PER_RUN] [ROUNDS]
#
# Prints "HOST,MASTER,MASTER_WITH_SILENCE" exchanges per second (medians of
# the rounds) on standard output, each run's figures on standard error.
# Exit 3 when a program is not built, 1 when a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?give the build directory, e.g. build/release}
seconds=${2:-2}
rounds=${3:-5}
sim=$build/tools/qx-sim/qx-sim
host=$build/tools/qx-host/qx-host
master=$build/bench/qx-modbus-master
vars=tools/qx-host/example-vars.csv
for program in "$sim" "$host" "$master"; do
    if [ ! -x "$program" ]; then
        echo "end-to-end: $program is not built" >&2
        exit 3
    fi
done

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$sim" --pattern >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
# The simulator's first line is the device, printed once it serves.
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
done
device=$(head -n 1 "$work/sim.out")
if [ -z "$device" ]; then
    echo "end-to-end: qx-sim did not start: $(cat "$work/sim.err")" >&2
    exit 1
fi

# A pseudo-terminal keeps no parity setting, and QSerialPort refuses a port
# that does not take the one asked for: both programs run 8N1.
line=(--port "$device" --baud 115200 --parity N)

# exchangesPerSecond of a JSON report on standard input.
rate() { sed -n 's/.*"exchangesPerSecond": *\([0-9.eE+-]*\).*/\1/p' | head -n 1; }

run() {
    local name=$1 figure
    shift
    if ! figure=$("$@" 2>"$work/stderr" | rate) || [ -z "$figure" ]; then
        echo "end-to-end: $name failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    echo "$figure" >>"$work/$name"
    printf '  %-28s %10.1f exchanges/s\n' "$name" "$figure" >&2
}

median() { sort -g "$work/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "end-to-end: $rounds rounds of $seconds s each against qx-sim on $device ($vars)" >&2
run_host() { run qx-host "$host" "${line[@]}" --vars "$vars" --duration "$seconds" --json; }
run_master() { run master "$master" "${line[@]}" --vars "$vars" --duration "$seconds" --json; }
run_master_silence() {
    run master-with-silence "$master" "${line[@]}" --vars "$vars" --duration "$seconds" --silence --json
}

# The order turns round by round, so that no program always follows the same one.
for round in $(seq "$rounds"); do
    echo " round $round" >&2
    if [ $((round % 2)) -eq 1 ]; then
        run_host; run_master_silence; run_master
    else
        run_master_silence; run_host; run_master
    fi
done
echo "$(median qx-host),$(median master),$(median master-with-silence)"
