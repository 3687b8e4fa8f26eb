# The benchmark scripts' simulated PLC, sourced by end-to-end.sh,
# field-lines.sh and wine-console.sh: a scratch folder removed at exit, one
# qx-sim at a time started and stopped, and the check that the programs are
# built. The
# sourcing script sets `tool` (its own name, for messages) first, then `sim`
# (the program) and `sim_pin` (a taskset prefix, or empty) before start_sim.

# require_built PROGRAM...: exit 3, naming it, when one is not built.
require_built() {
    local program
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            echo "$tool: $program is not built" >&2
            exit 3
        fi
    done
}

work=$(mktemp -d)
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
}
cleanup() {
    stop_sim
    rm -rf "$work"
}
trap cleanup EXIT

# start_sim ARGS...: a simulator with ARGS; its device in $device.
start_sim() {
    # The last run's output goes first: the shell truncates the file in the
    # background child, perhaps only after the wait below has looked at it.
    rm -f "$work/sim.out" "$work/sim.err"
    "${sim_pin[@]}" "$sim" "$@" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    # The simulator's first line is the device, printed once it serves; on a
    # loaded machine that can take seconds.
    for _ in $(seq 400); do
        [ -s "$work/sim.out" ] && break
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.05
    done
    device=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
    if [ -z "$device" ]; then
        local status=running
        kill -0 "$sim_pid" 2>/dev/null || { wait "$sim_pid"; status="exit status $?"; } || true
        echo "$tool: qx-sim did not start ($status): $(cat "$work/sim.err")" >&2
        exit 1
    fi
}

# A number of a one-line or indented JSON report on standard input.
field() { sed -n "s/.*\"$1\": *\([0-9.eE+-]*\).*/\1/p" | head -n 1; }
