# The soak test stage: qx-host's polling loop against qx-sim's simulated PLC
# on a pseudo-terminal with every fault kind on, mixed reads and writes
# (build/default): 10,000 exchanges with one station, then 5,000 with two
# stations and broadcasts. Each run prints its figures; it fails on a crash,
# a write reported done that never reached the simulator, a report missing
# or repeated, or a value that differs from the simulator's two read cycles
# after the faults stop.

help_line soak "run the fault soak: [EXCHANGES [SEED]], default 10000 1 (two stations: half, seed + 1)"
cmd_soak() {
    deps
    stage_soak "$@"
}

stage_soak() {
    local exchanges=${1:-10000} seed=${2:-1}
    configure_build default qx_fault_soak || return 1
    build/default/tests/soak/qx_fault_soak "$exchanges" "$seed" 1 &&
        build/default/tests/soak/qx_fault_soak "$(( exchanges > 1 ? exchanges / 2 : 1 ))" "$((seed + 1))" 2
}
test_stage soak "fault soak: qx-host against qx-sim with every fault kind"
