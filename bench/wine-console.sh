#!/usr/bin/env bash
# qx-host.exe's live table in a Wine console, as a commissioning engineer
# runs it: a tmux pane of 80x24 shows the console, qx-sim serves COM9 (the
# Wine prefix's link to its pseudo-terminal) and qx-host.exe polls 30
# registers back to back. Figures:
#  - redraws: how often the table is drawn, counted on the pane over a few
#    seconds (target: at least 5 a second; the table is paced at 100 ms);
#  - Ctrl-C: from the key to the program's end, each try on a fresh run
#    (target: at most 0.2 s).
#
#   bench/wine-console.sh WINDOWS_BUILD NATIVE_BUILD DLL_DIRS [TRIES]
#
# WINDOWS_BUILD holds qx-host.exe (build/windows), NATIVE_BUILD qx-sim
# (build/release); DLL_DIRS are the folders of the DLLs qx-host.exe needs, as
# tests/windows/wine-run takes them. Exit 1 when a figure misses its target
# or a run fails, 3 when a program is not built.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${1:?give the Windows build, e.g. build/windows}
native=${2:?give the Linux build with qx-sim, e.g. build/release}
dll_dirs=${3:?give the DLL folders, colon-separated}
tries=${4:-5}
host=$PWD/$windows/tools/qx-host/qx-host.exe
sim=$native/tools/qx-sim/qx-sim
tool=wine-console
# shellcheck source=bench/sim-control.sh
. "$(dirname "$0")/sim-control.sh"
require_built "$host" "$sim"

sim_pin=()

prefix=${QX_WINEPREFIX:-${TMPDIR:-/tmp}/qx-wine32-$(id -u)}
# The prefix, created once by a first run.
tests/windows/wine-run "$dll_dirs" wine "$host" --version >/dev/null
link=$prefix/dosdevices/com9
socket=qx-wine-console-$$
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
finish() {
    tmux_ kill-server 2>/dev/null || true
    rm -f "$link"
    cleanup
}
trap finish EXIT
for i in $(seq 0 29); do printf 'V,%d,1\n' "$i"; done >"$work/vars.csv"

start_sim --pattern
ln -sfn "$device" "$link"

now() { date +%s.%N; }
# start_host: qx-host.exe in a fresh pane; returns once its table is drawn.
start_host() {
    tmux_ kill-server 2>/dev/null || true
    tmux_ start-server \; set-option -g remain-on-exit on \; new-session -d -x 80 -y 24 -- \
        env QX_WINEPREFIX="$prefix" tests/windows/wine-run "$dll_dirs" wine "$host" --port COM9 \
        --vars "Z:$work/vars.csv" --interval 0 --timeout-ms 2000
    for _ in $(seq 600); do
        tmux_ capture-pane -p | grep -q '^cycles ' && return 0
        sleep 0.05
    done
    echo "wine-console: qx-host.exe drew no table in 30 s: $(tmux_ capture-pane -p | head -n 3)" >&2
    exit 1
}
dead() { [ "$(tmux_ display-message -p '#{pane_dead}')" = 1 ]; }

echo "wine-console: qx-host.exe's live table in a Wine console of 80x24, 30 registers on COM9"
start_host
# Redraws: each new status line on the pane is a drawing.
seen=0 last= started=$(now)
while awk -v s="$started" -v n="$(now)" 'BEGIN { exit !(n - s < 5) }'; do
    status=$(tmux_ capture-pane -p | grep '^cycles ' || true)
    if [ -n "$status" ] && [ "$status" != "$last" ]; then
        seen=$((seen + 1))
        last=$status
    fi
    sleep 0.02
done
redraws=$(awk -v c="$seen" -v s="$started" -v n="$(now)" 'BEGIN { printf "%.1f", c / (n - s) }')
status=0
awk -v r="$redraws" 'BEGIN {
        printf "  redraws: %.1f a second (target at least 5)\n", r
        exit !(r >= 5) }' || status=1

times=()
for try in $(seq "$tries"); do
    [ "$try" -gt 1 ] && start_host
    sleep 1
    pressed=$(now)
    tmux_ send-keys C-c
    for _ in $(seq 2000); do
        dead && break
        sleep 0.005
    done
    ended=$(now)
    if ! dead || ! tmux_ capture-pane -p | grep -q '^stopped: interrupted, exit 0'; then
        echo "wine-console: try $try: qx-host.exe did not stop on Ctrl-C: $(tmux_ capture-pane -p | tail -n 2)" >&2
        exit 1
    fi
    times+=("$(awk -v a="$pressed" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v n="$tries" '{ t[NR] = $1 } END {
        printf "  Ctrl-C to exit over %d tries: median %.3f s, max %.3f s (target at most 0.2 s)\n",
               n, t[int((n + 1) / 2)], t[n]
        exit !(t[n] <= 0.2) }' || status=1
exit "$status"
