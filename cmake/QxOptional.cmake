# Packages that only the tools, some test groups or a benchmark need. A plain
# configuration skips what lacks one, saying so; the presets (and so ./run)
# set QX_REQUIRE_ALL, which makes a missing package a configuration error
# naming it, so that no test group goes missing unnoticed.
option(QX_REQUIRE_ALL "Fail when a package the tools, a test group or a benchmark needs is missing, instead of skipping them" OFF)

# qx_missing_package(WHAT PACKAGE [ARCHITECTURE_ALL]): WHAT is not built, as
# the Debian package PACKAGE is missing for this target; ARCHITECTURE_ALL for
# a package that is the same for every architecture (plain headers).
function(qx_missing_package what package)
    if(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^i386" AND NOT "ARCHITECTURE_ALL" IN_LIST ARGN)
        string(APPEND package ":i386")
    endif()
    if(QX_REQUIRE_ALL)
        message(FATAL_ERROR "${what} needs ${package}, which is missing for this target: run scripts/install-deps, "
                            "or configure with -DQX_REQUIRE_ALL=OFF to leave it out")
    endif()
    message(STATUS "${what}: ${package} is missing for this target, not built (and its tests skipped)")
endfunction()
