# ./run qt4, and the test stages qt4 and i386-qt4: the driver built against
# the host's own Qt, Qt 4.8 (scripts/build-qt4 builds it once per machine
# into a cache folder outside the tree), on x86-64 and i386, with the unit
# and exported-surface tests. The tools need Qt 5 and are left out.

# qt4_build PRESET TARGET: builds Qt 4 for TARGET when its cache is missing,
# then configures PRESET against that install (again when the install moved)
# and builds it.
qt4_build() {
    local preset=$1 target=$2 qt cached=""
    qt=$(QX_JOBS=$JOBS "$ROOT/scripts/build-qt4" "$target" | tail -n 1) || return 1
    [ -f "build/$preset/CMakeCache.txt" ] &&
        cached=$(sed -n 's/^QX_QT4_DIR:PATH=//p' "build/$preset/CMakeCache.txt")
    if [ "$cached" != "$qt" ]; then
        cmake --preset "$preset" -DQX_QT4_DIR="$qt" >/dev/null || return 1
    fi
    say "$preset: skips qx-host, qx-sim and their tests, which need Qt 5 (the default stage has them)"
    cmake --build --preset "$preset" -j "$JOBS"
}

help_line qt4 "build Qt 4 once, then build and test the driver against it (x86-64 and i386)"
cmd_qt4() {
    deps
    stage_qt4 && stage_i386_qt4
}

stage_qt4() { qt4_build qt4 x86_64 && run_ctest qt4; }
test_stage qt4 "build and test: x86-64 against Qt 4.8"

stage_i386_qt4() { qt4_build i386-qt4 i386 && run_ctest i386-qt4; }
test_stage i386_qt4 "build and test: i386 against Qt 4.8"
