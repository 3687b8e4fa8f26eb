# The header-only libraries of the tools, CLI11 (libcli11-dev) and
# nlohmann-json (nlohmann-json3-dev), as interface targets of their own:
# qx_cli11 and qx_nlohmann_json. Their Debian packages install plain headers,
# the same for every architecture. The cross toolchains keep find_package
# and find_path inside their own roots (the MinGW one inside the cross Qt
# and /usr/i686-w64-mingw32), so the headers are looked for in /usr/include
# itself, and each target's include root holds only its package's folder: a
# cross build sees those headers and none of the host's others.

# qx_header_package(target folder header): `target` when folder/header is
# installed, with an include root that resolves only `folder`; no target
# (the users say what is missing) when it is not.
function(qx_header_package target folder header)
    find_path(QX_${target}_DIR ${folder}/${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT QX_${target}_DIR)
        return()
    endif()
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${QX_${target}_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    add_library(${target} INTERFACE)
    # SYSTEM: their own warnings are not the project's to hold to -Werror.
    target_include_directories(${target} SYSTEM INTERFACE $<BUILD_INTERFACE:${root}>)
endfunction()

qx_header_package(qx_cli11 CLI CLI.hpp)
qx_header_package(qx_nlohmann_json nlohmann json.hpp)
