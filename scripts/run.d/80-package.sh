# ./run package: release packages into dist/, each checked by lintian
# (Debian) and unpacked into a scratch folder afterwards and the consumer
# project built and run against it (tests/install/PackageConsumer.cmake).
# Also the last stage of ./run test, after the Windows stage has built
# build/windows.
#   Debian packages for amd64 and i386, built by dpkg-buildpackage with
#   debhelper (debian/rules says why not CPack) from a copy of the tree in
#   build/package-ARCH/src: libtovrena-qx-series1 (the library),
#   libtovrena-qx-series-dev (header, CMake and pkg-config packages, host
#   guide), tovrena-qx-tools (qx-host, qx-sim and their man pages). Any
#   lintian tag, information included, fails the stage.
#   A zip per Windows build folder, Tovrena_QX_Series-<version>-win32-qt<N>.zip,
#   N the Qt that folder's DLL is built against:
#     QX_PACKAGE_WINDOWS_BUILDS  the folders (default: build/windows and
#                                build/windows-qt4, built by ./run windows'
#                                steps when missing, and every other
#                                configured build/windows-qt4*)

DIST=dist

# package_check KIND NAME PACKAGE... : the consumer against the packages,
# in the scratch folder build/package-check/NAME.
package_check() {
    local kind=$1 name=$2; shift 2
    local files
    files=$(IFS=';'; echo "$*")
    cmake -DKIND="$kind" -DPACKAGES="$files" -DCONSUMER_DIR="$ROOT/tests/install/consumer" \
        -DWORK_DIR="$ROOT/build/package-check/$name" "${PACKAGE_CHECK_ARGS[@]}" \
        -P "$ROOT/tests/install/PackageConsumer.cmake"
}

# package_debian ARCH [TOOLCHAIN]: the Debian packages of ARCH, linted and
# checked. TOOLCHAIN is the consumer's, for a foreign ARCH.
package_debian() {
    local arch=$1 toolchain=${2:-} dir=$ROOT/build/package-$1
    debian_build "$arch" || return 1
    rm -f "$DIST"/*_"$arch".deb
    mv "$dir"/*_"$arch".deb "$DIST"/ || return 1
    local debs=("$DIST"/*_"$arch".deb)
    say "built ${debs[*]}"
    debian_lint "${debs[@]}" || return 1
    PACKAGE_CHECK_ARGS=(${toolchain:+-DTOOLCHAIN="$ROOT/$toolchain"})
    package_check deb "$arch" "${debs[@]/#/$ROOT/}" || return 1
    say "checked the $arch packages: lintian-clean, and the consumer and qx-host ran from them unpacked"
}

# debian_build ARCH: dpkg-buildpackage in build/package-ARCH/src, a copy of
# the tree as it is (uncommitted changes included), which puts the packages
# into build/package-ARCH. The copy keeps the files' times and the build
# folder is kept (no pre-clean), so a second run rebuilds only what changed.
debian_build() {
    local arch=$1 dir=$ROOT/build/package-$1 log
    log=$dir/dpkg-buildpackage.log
    mkdir -p "$dir/src"
    find "$dir/src" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
    tar -C "$ROOT" --exclude=./build --exclude=./dist --exclude=./.git --exclude=./fuzz/corpus-work -cf - . |
        tar -C "$dir/src" -xf - || return 1
    local -a host=()
    [ "$arch" = "$(dpkg --print-architecture)" ] || host=(--host-arch "$arch")
    if ! (cd "$dir/src" && DEB_BUILD_OPTIONS="parallel=$JOBS" \
            dpkg-buildpackage -b -us -uc --no-pre-clean "${host[@]}") >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "./run package: dpkg-buildpackage for $arch failed; the whole log is $log" >&2
        return 1
    fi
}

# debian_lint DEB...: lintian on the packages, failing on any tag it shows,
# information included; overrides are not honoured.
debian_lint() {
    local out
    out=$(lintian --no-cfg --no-override --display-info --fail-on error,warning,info "$@" 2>&1 |
          grep -v '^running with root privileges') || true
    if [ -n "$out" ]; then
        printf '%s\n' "$out" >&2
        echo "./run package: lintian tags on $*: mend the packaging (debian/) until there are none" >&2
        return 1
    fi
    say "lintian: no tag on $*"
}

# The folders holding the cross Qt's DLLs and the MinGW runtime's, colon-separated.
windows_dll_dirs() {
    local qt=$1 dirs=$1/bin:$1/lib runtime found
    for runtime in libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll; do
        found=$(i686-w64-mingw32-g++-posix -print-file-name="$runtime")
        dirs+=":$(dirname "$(realpath "$found")")"
    done
    echo "$dirs"
}

# package_windows BUILD: the zip of a configured Windows build folder.
package_windows() {
    local build=$1 qt major zip
    cmake --build "$build" -j "$JOBS" || return 1
    rm -rf "$build/cpack"
    (cd "$build" && cpack -B cpack >/dev/null) || return 1
    zip=$(basename "$build"/cpack/*.zip)
    mv "$build/cpack/$zip" "$DIST/$zip" || return 1
    say "built $DIST/$zip"
    major=$(sed -n 's/^QX_QT:STRING=//p' "$build/CMakeCache.txt")
    if [ "$major" = 4 ]; then
        qt=$(sed -n 's/^QX_QT4_DIR:PATH=//p' "$build/CMakeCache.txt")
    else
        qt=$(sed -n 's/^QX_QT_MINGW_DIR:PATH=//p' "$build/CMakeCache.txt")
    fi
    PACKAGE_CHECK_ARGS=(-DTOOLCHAIN="$ROOT/cmake/i686-w64-mingw32.cmake" -DQT_DIR="$qt" -DQT_MAJOR="${major:-5}"
        -DWINE_RUN="$ROOT/tests/windows/wine-run" -DDLL_DIRS="$(windows_dll_dirs "$qt")")
    package_check zip "${zip%.zip}" "$ROOT/$DIST/$zip" || return 1
    say "checked $DIST/$zip: the consumer built against it and ran under Wine"
}

package_all() {
    mkdir -p "$DIST"
    package_debian amd64 || return 1
    package_debian i386 cmake/i386-linux-gnu.cmake || return 1
    local builds build
    if [ -n "${QX_PACKAGE_WINDOWS_BUILDS:-}" ]; then
        read -ra builds <<<"$QX_PACKAGE_WINDOWS_BUILDS"
    else
        builds=()
        for build in windows windows-qt4; do
            [ -f "build/$build/CMakeCache.txt" ] || windows_build "$build" || return 1
            builds+=("build/$build")
        done
        for build in build/windows-qt4?*; do
            [ -f "$build/CMakeCache.txt" ] && builds+=("$build")
        done
    fi
    for build in "${builds[@]}"; do
        if [ ! -f "$build/CMakeCache.txt" ]; then
            echo "./run package: $build is not a configured build folder" >&2
            return 1
        fi
        package_windows "$build" || return 1
    done
    say "packages in $DIST/:"
    ls -1 "$DIST"
}

help_line package "build the release packages into dist/ (Debian amd64 and i386, a Windows zip per Qt) and check each"
cmd_package() {
    deps
    package_all
}

stage_package() { package_all; }
test_stage package "release packages: Debian amd64 and i386, Windows zip; each unpacked and built against"
