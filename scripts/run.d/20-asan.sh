# The asan test stage: the whole unit, exported-surface and end-to-end suite
# built once with AddressSanitizer and UndefinedBehaviorSanitizer (build/asan),
# every report fatal. The compile flags make UBSan's checks abort
# (-fno-sanitize-recover=all); the options below make both runtimes stop the
# test at the first report instead of carrying on.
#
# install_consumer is left out here: it builds a program without the
# sanitizer runtime against the installed library, which the ASan runtime
# refuses to be loaded into; the default and i386 stages run it.

QX_ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
QX_UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

help_line asan "build with ASan and UBSan and run the test suite there"
cmd_asan() {
    deps
    stage_asan "$@"
}

stage_asan() {
    configure_build asan || return 1
    (
        export ASAN_OPTIONS=$QX_ASAN_OPTIONS UBSAN_OPTIONS=$QX_UBSAN_OPTIONS
        run_ctest asan -E '^install_consumer$' "$@"
    )
}
test_stage asan "build and test: AddressSanitizer + UndefinedBehaviorSanitizer"
