#!/usr/bin/env bash
# The end-to-end comparison on a real line's time: qx-sim --paced on a
# pseudo-terminal, polled in turn by qx-host and by the plain libmodbus
# master (bench/modbus-master.cpp), with the same variables, block size and
# station, so that all send the same read requests. The master runs twice:
# keeping the 3.5-character silence before each request that RTU framing
# asks for and qx-host keeps (--silence), and as libmodbus sends (the next
# request as soon as the reply is in).
#
# Each run gets a simulator of its own, which counts at its end the line time
# of the frames it saw and sent: the physical limit of the run. Two baud
# rates, two variable lists (one word, and a screen's worth), the programs'
# order turning round by round. First qx-timer-probe measures, on the
# programs' cores, how late this machine ends a wait on the clock and on a
# pseudo-terminal's bytes: the lateness that each wait of an exchange adds.
#
#   bench/end-to-end.sh BUILD_DIR [SECONDS_PER_RUN] [ROUNDS]
#
# QX_BENCH_CPUS (e.g. 12-14) pins the simulator to the first of those cores
# and the programs to the others with taskset, away from other work on the
# machine and from each other: the simulator's own wake-ups then count
# against every program alike.
#
# Prints one CSV line per run on standard output, after a header:
# program,baud,list,exchanges,elapsedSeconds,cpuSeconds,lineSeconds,wakeUps;
# each run's figures on standard error. The probe's figures come first, as
# rows probe,NAME,waits,medianSeconds,p90Seconds,cpuSecondsPerWait. Exit 3
# when a program is not built, 1 when a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?give the build directory, e.g. build/release}
seconds=${2:-3}
rounds=${3:-3}
sim=$build/tools/qx-sim/qx-sim
host=$build/tools/qx-host/qx-host
master=$build/bench/qx-modbus-master
probe=$build/bench/qx-timer-probe
tool=end-to-end
# shellcheck source=bench/sim-control.sh
. "$(dirname "$0")/sim-control.sh"
require_built "$sim" "$host" "$master" "$probe"
# The cores of a list such as 12-14 or 3,5,7-8, one a line.
cores() {
    local part
    for part in ${1//,/ }; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
pin=()
sim_pin=()
if [ -n "${QX_BENCH_CPUS:-}" ]; then
    mapfile -t listed < <(cores "$QX_BENCH_CPUS")
    sim_pin=(taskset -c "${listed[0]}")
    if [ ${#listed[@]} -gt 1 ]; then
        rest=("${listed[@]:1}")
        pin=(taskset -c "$(IFS=,; echo "${rest[*]}")")
    else
        echo "end-to-end: QX_BENCH_CPUS names one core: the simulator shares it with the programs" >&2
        pin=("${sim_pin[@]}")
    fi
fi

printf 'V,0,1\n' >"$work/one-word.csv"
cp bench/screen-vars.csv "$work/screen.csv"


# run NAME BAUD LIST COMMAND...: one run against a fresh simulator.
run() {
    local name=$1 baud=$2 list=$3 report exchanges elapsed cpu wake_ups line_time
    shift 3
    start_sim --paced --baud "$baud" --pattern
    if ! report=$("${pin[@]}" "$@" --port "$device" --baud "$baud" --parity N --vars "$work/$list.csv" \
                  --duration "$seconds" --json 2>"$work/stderr"); then
        echo "end-to-end: $name failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    stop_sim
    exchanges=$(field exchanges <<<"$report")
    elapsed=$(field elapsedSeconds <<<"$report")
    cpu=$(field cpuSeconds <<<"$report")
    wake_ups=$(field wakeUps <<<"$report")
    line_time=$(sed -n 's/.*line time \([0-9.]*\) s.*/\1/p' "$work/sim.out")
    if [ -z "$exchanges" ] || [ -z "$elapsed" ] || [ -z "$cpu" ] || [ -z "$wake_ups" ] || [ -z "$line_time" ]; then
        echo "end-to-end: $name gave no figures: $report $(cat "$work/sim.out")" >&2
        exit 1
    fi
    echo "$name,$baud,$list,$exchanges,$elapsed,$cpu,$line_time,$wake_ups"
    awk -v n="$name" -v b="$baud" -v l="$list" -v x="$exchanges" -v e="$elapsed" -v c="$cpu" -v t="$line_time" \
        -v w="$wake_ups" \
        'BEGIN { printf "  %-15s %6d baud %-8s %8.1f exchanges/s  line efficiency %.3f  %7.1f us CPU  %5.2f wake-ups/exchange\n",
                 n, b, l, x / e, t / e, 1e6 * c / x, w / x }' >&2
}

echo "end-to-end: $rounds rounds of $seconds s a run against qx-sim --paced${pin[*]:+ (simulator: ${sim_pin[*]}, programs: ${pin[*]})}" >&2
echo "program,baud,list,exchanges,elapsedSeconds,cpuSeconds,lineSeconds,wakeUps"
if ! probes=$("${pin[@]}" "$probe" --csv); then
    echo "end-to-end: qx-timer-probe failed" >&2
    exit 1
fi
echo "$probes"
awk -F, '{ printf "  %-28s late %6.1f us (median), %6.1f us (90 %%), %5.1f us CPU a wait\n", $2, 1e6 * $4, 1e6 * $5, 1e6 * $6 }' \
    <<<"$probes" >&2
for round in $(seq "$rounds"); do
    echo " round $round" >&2
    for baud in 9600 115200; do
        for list in one-word screen; do
            # The order turns round by round, so that no program always follows the same one.
            if [ $((round % 2)) -eq 1 ]; then
                run qx-host "$baud" "$list" "$host" --interval 0
                run master-silence "$baud" "$list" "$master" --silence
                run master "$baud" "$list" "$master"
            else
                run master "$baud" "$list" "$master"
                run master-silence "$baud" "$list" "$master" --silence
                run qx-host "$baud" "$list" "$host" --interval 0
            fi
        done
    done
done
