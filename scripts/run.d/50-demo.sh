# ./run demo: the host console polling the simulated PLC.

help_line demo "poll a simulated PLC with the host console"
cmd_demo() {
    echo "./run demo: the host console and simulator demo is not built yet." >&2
    return 2
}
