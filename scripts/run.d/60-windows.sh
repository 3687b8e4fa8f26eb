# ./run windows: the driver as the 32-bit Windows DLL, built with MinGW-w64
# against a Qt 5 Core cross-built from Debian's source (once per machine,
# kept in a cache folder outside the tree), and tested under Wine.
#   QX_QT_MINGW_DIR  the cross Qt's install folder (default: build-qt-mingw's)

WINDOWS_BUILD=build/windows

# The cross Qt's install folder on stdout; builds it when it is missing.
windows_qt() { QX_JOBS=$JOBS "$ROOT/scripts/build-qt-mingw"; }

windows_build() {
    local qt
    qt=$(windows_qt) || return 1
    if [ ! -f "$WINDOWS_BUILD/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G "Unix Makefiles" \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" \
            -DQX_QT_MINGW_DIR="$qt" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON >/dev/null || return 1
    fi
    cmake --build "$WINDOWS_BUILD" -j "$JOBS" || return 1
    say "built $WINDOWS_BUILD/driver/Tovrena_QX_Series.dll"
}

windows_test() {
    ctest --test-dir "$WINDOWS_BUILD" -j "$JOBS" --timeout 600 --output-on-failure "$@"
}

help_line windows "build the Windows DLL (and the cross Qt once) and test it under Wine"
cmd_windows() {
    deps
    windows_build && windows_test "$@"
}

stage_windows() { windows_build && windows_test; }
test_stage windows "build and test: 32-bit Windows DLL under Wine"
