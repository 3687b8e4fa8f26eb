# The tsan test stage: everything built with ThreadSanitizer (build/tsan).
# First the CTest suite, whose host, simulator and end-to-end tests run
# threads of their own; then the polling stress test on its own, so that its
# figures show: a polling thread exchanges frames with fake PLCs while four
# host threads call the list and value functions at random. It runs once per
# seed of QX_TSAN_STRESS_SEEDS, each run QX_STRESS_EXCHANGES exchanges a
# line (default 50,000): a race that one interleaving of the host threads
# hides shows in another, and each seed is a run that can be repeated. Any
# race report ends a test with exit code 66; a stuck thread ends the stress
# test through its own watchdog.
#
# install_consumer is left out, as in the asan stage: it builds a program
# without the sanitizer runtime.
#
# Last, the polling stress once more, shorter, in a build whose flags hold
# nothing but -fsanitize=thread (build/tsan-flags-only), as a host's own
# ThreadSanitizer build would: the lock wrapper must see the sanitizer from
# the compiler alone, or the run reports races on the driver's mutexes.
#
# Address-space randomisation is turned off for the runs: with the large
# randomisation of recent kernels the ThreadSanitizer runtime of this
# compiler cannot map its shadow memory.

QX_TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
QX_TSAN_STRESS_SEEDS=${QX_TSAN_STRESS_SEEDS:-"7 1009 2011 3013"}

help_line tsan "build with TSan, run the test suite and the polling stress test there"
cmd_tsan() {
    deps
    stage_tsan "$@"
}

# Extra arguments go to the stress program (--gtest_filter=..., for
# instance); QX_TSAN_STRESS_SEEDS and QX_STRESS_EXCHANGES come from the
# environment.
stage_tsan() {
    configure_build tsan || return 1
    local norandom=()
    setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
    (
        export TSAN_OPTIONS=$QX_TSAN_OPTIONS
        "${norandom[@]}" ctest --preset tsan -j "$JOBS" --timeout 600 -E '^install_consumer$|PollingStress' &&
            tsan_stress_seeds "${norandom[@]}" -- "$@" &&
            tsan_flags_only "${norandom[@]}"
    )
}

# tsan_stress_seeds [PREFIX...] -- [ARGS...]: the polling stress of
# build/tsan once per seed, run under PREFIX with ARGS.
tsan_stress_seeds() {
    local prefix=() seed
    while [ $# -gt 0 ] && [ "$1" != -- ]; do prefix+=("$1"); shift; done
    shift
    for seed in $QX_TSAN_STRESS_SEEDS; do
        say "polling stress, seed $seed"
        QX_STRESS_SEED=$seed QX_STRESS_EXCHANGES=${QX_STRESS_EXCHANGES:-50000} \
            "${prefix[@]}" build/tsan/tests/stress/polling_stress_test "$@" || {
            say "polling stress failed with seed $seed (QX_TSAN_STRESS_SEEDS=$seed ./run tsan repeats it)"
            return 1
        }
    done
}

# tsan_flags_only [PREFIX...]: the short stress of the flags-only build,
# run under PREFIX.
tsan_flags_only() {
    local dir=build/tsan-flags-only flag=-fsanitize=thread
    [ -f "$dir/CMakeCache.txt" ] ||
        cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_TOOLS=OFF \
            -DCMAKE_CXX_FLAGS=$flag -DCMAKE_EXE_LINKER_FLAGS=$flag -DCMAKE_SHARED_LINKER_FLAGS=$flag >/dev/null ||
        return 1
    cmake --build "$dir" -j "$JOBS" --target polling_stress_test || return 1
    QX_STRESS_EXCHANGES=20000 "$@" "$dir/tests/stress/polling_stress_test"
}
test_stage tsan "build and test: ThreadSanitizer, suite and polling stress"
