# ./run build, and the first test stages: the x86-64 and i386 builds with
# their unit, exported-surface and end-to-end tests.

help_line build "install what is missing and build the x86-64 target"
cmd_build() {
    deps
    configure_build default
}

stage_default() { configure_build default && run_ctest default; }
test_stage default "build and test: x86-64"

stage_i386() { configure_build i386 && run_ctest i386; }
test_stage i386 "build and test: i386 (g++ -m32)"
