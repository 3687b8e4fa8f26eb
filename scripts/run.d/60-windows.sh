# ./run windows: the driver as the 32-bit Windows DLL, built with MinGW-w64
# twice and tested under Wine: against Qt 4's QtCore4.dll, the host's own Qt
# (build/windows-qt4), and against Qt 5's Qt5Core.dll, for hosts ported to
# Qt 5 (build/windows). Each cross Qt is built once per machine into a cache
# folder outside the tree. Both DLLs are Tovrena_QX_Series.dll, the name the
# host loads; their folders tell them apart.
#   QX_QT_MINGW_DIR  the Qt 5 cross Qt's install folder (default: build-qt-mingw's)

# windows_qt_options BUILD: the cache options that choose BUILD's Qt, one a
# line; builds that Qt when it is missing.
windows_qt_options() {
    local qt
    case $1 in
        windows-qt4)
            qt=$(QX_JOBS=$JOBS "$ROOT/scripts/build-qt4" mingw32 | tail -n 1) || return 1
            printf '%s\n' -DQX_QT=4 "-DQX_QT4_DIR=$qt" ;;
        windows)
            qt=$(QX_JOBS=$JOBS "$ROOT/scripts/build-qt-mingw") || return 1
            printf '%s\n' -DQX_QT=5 "-DQX_QT_MINGW_DIR=$qt" ;;
    esac
}

# windows_build BUILD: configures build/BUILD once, then builds it.
windows_build() {
    local build=build/$1 options
    options=$(windows_qt_options "$1") || return 1
    if [ ! -f "$build/CMakeCache.txt" ]; then
        local -a args
        mapfile -t args <<<"$options"
        cmake -S "$ROOT" -B "$build" -G "Unix Makefiles" \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" "${args[@]}" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DQX_REQUIRE_ALL=ON >/dev/null || return 1
    fi
    cmake --build "$build" -j "$JOBS" || return 1
    # The Linux side of qx-host.exe's COM port test: the simulated PLC and the checks.
    configure_build default e2e_wine_serial || return 1
    say "built $build/driver/Tovrena_QX_Series.dll"
}

# windows_test BUILD [CTEST ARGS...]
windows_test() {
    local build=build/$1; shift
    ctest --test-dir "$build" -j "$JOBS" --timeout 600 --output-on-failure "$@"
}

help_line windows "build both Windows DLLs (Qt 4 and Qt 5; each cross Qt once) and test them under Wine"
cmd_windows() {
    deps
    local build failed=0
    for build in windows-qt4 windows; do
        { windows_build "$build" && windows_test "$build" "$@"; } || failed=1
    done
    return "$failed"
}

stage_windows_qt4() { windows_build windows-qt4 && windows_test windows-qt4; }
test_stage windows_qt4 "build and test: 32-bit Windows DLL against Qt 4 (QtCore4.dll) under Wine"

stage_windows() { windows_build windows && windows_test windows; }
test_stage windows "build and test: 32-bit Windows DLL against Qt 5 (Qt5Core.dll) under Wine"
