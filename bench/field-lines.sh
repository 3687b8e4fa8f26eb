#!/usr/bin/env bash
# The field's lines on a real line's time, qx-host against qx-sim --paced:
#  - USB latency: the line efficiency at 115200 baud of one-register reads
#    through an adapter that passes received bytes on every 16 ms (the
#    default latency timer) and every 1 ms (the low-latency setting), beside
#    a line without one;
#  - finding the PLC: a scan of stations 1-247 at 9600 baud with one station
#    present, against its target of 1.2 x the line time of its frames plus
#    its time-outs.
#
#   bench/field-lines.sh BUILD_DIR [SECONDS_PER_RUN]
#
# Prints each figure; exit 1 when a run failed or the scan misses its
# target, 3 when a program is not built. QX_BENCH_CPUS pins the programs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?give the build directory, e.g. build/release}
seconds=${2:-3}
sim=$build/tools/qx-sim/qx-sim
host=$build/tools/qx-host/qx-host
tool=field-lines
# shellcheck source=bench/sim-control.sh
. "$(dirname "$0")/sim-control.sh"
require_built "$sim" "$host"
pin=()
if [ -n "${QX_BENCH_CPUS:-}" ]; then
    pin=(taskset -c "$QX_BENCH_CPUS")
fi

sim_pin=("${pin[@]}")
printf 'V,0,1\n' >"$work/one-word.csv"

line_time() { sed -n 's/.*line time \([0-9.]*\) s.*/\1/p' "$work/sim.out"; }

echo "field-lines: qx-host against qx-sim --paced${pin[*]:+ (pinned: ${pin[*]})}"
for latency in 0 16 1; do
    extra=()
    [ "$latency" -gt 0 ] && extra=(--usb-latency "$latency")
    start_sim --paced --baud 115200 "${extra[@]}"
    if ! report=$("${pin[@]}" "$host" --port "$device" --baud 115200 --vars "$work/one-word.csv" --interval 0 \
                  --duration "$seconds" --json 2>"$work/stderr"); then
        echo "field-lines: qx-host failed at USB latency $latency ms: $(cat "$work/stderr")" >&2
        exit 1
    fi
    stop_sim
    awk -v l="$latency" -v x="$(field exchanges <<<"$report")" -v e="$(field elapsedSeconds <<<"$report")" \
        -v t="$(line_time)" 'BEGIN {
            printf "  115200 baud, %-22s %8.1f exchanges/s  line efficiency %.3f\n",
                   (l == 0 ? "no USB adapter" : "USB latency " l " ms"), x / e, t / e }'
done

start_sim --paced --baud 9600 --station 17
if ! report=$("${pin[@]}" "$host" --port "$device" --baud 9600 --scan 1-247 --json 2>"$work/stderr"); then
    echo "field-lines: the scan found nothing: $(cat "$work/stderr")" >&2
    exit 1
fi
stop_sim
scan_seconds=$(field seconds <<<"$report")
timeout_ms=$(field timeoutMs <<<"$report")
awk -v s="$scan_seconds" -v t="$(line_time)" -v o="$timeout_ms" 'BEGIN {
        bound = t + 246 * o / 1000
        printf "  scan 1-247 at 9600 baud, one station: %.2f s; its frames %.2f s + 246 time-outs of %d ms = %.2f s; " \
               "ratio %.3f (target at most 1.2)\n", s, t, o, bound, s / bound
        exit (s <= 1.2 * bound ? 0 : 1) }' || { echo "field-lines: the scan missed its target" >&2; exit 1; }
