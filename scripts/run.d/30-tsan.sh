# The tsan test stage: the polling stress test built with ThreadSanitizer
# (build/tsan). A polling thread exchanges 100,000 frames or more with fake
# PLCs while four host threads call the list and value functions at random;
# any race report ends the run with exit code 66, a stuck thread ends it
# through the test's own watchdog. The run prints its figures.
#
# Address-space randomisation is turned off for the run: with the large
# randomisation of recent kernels the ThreadSanitizer runtime of this
# compiler cannot map its shadow memory.

QX_TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"

help_line tsan "build the polling stress test with TSan and run it"
cmd_tsan() {
    deps
    stage_tsan "$@"
}

# Extra arguments go to the test program (--gtest_filter=..., for instance);
# QX_STRESS_EXCHANGES and QX_STRESS_SEED pass through the environment.
stage_tsan() {
    configure_build tsan polling_stress_test || return 1
    local norandom=()
    setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
    TSAN_OPTIONS=$QX_TSAN_OPTIONS "${norandom[@]}" build/tsan/tests/stress/polling_stress_test "$@"
}
test_stage tsan "build and test: ThreadSanitizer polling stress"
