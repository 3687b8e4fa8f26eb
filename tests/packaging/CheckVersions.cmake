# One version wherever a release names it: the CMake project's (the library's
# VERSION, the CMake and pkg-config packages, the DLL's resource), the newest
# entry of debian/changelog (the Debian packages') and the newest release of
# CHANGELOG.md.
#   cmake -DSOURCE_DIR=... -DVERSION=1.2.3 -P CheckVersions.cmake
cmake_minimum_required(VERSION 3.20)
set(faults "")

file(STRINGS ${SOURCE_DIR}/debian/changelog first LIMIT_COUNT 1)
if(NOT first MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
    string(APPEND faults "\n  debian/changelog starts with no entry: '${first}'")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    string(APPEND faults "\n  debian/changelog's newest entry is ${CMAKE_MATCH_1}")
endif()

# Keep a Changelog: "## [1.2.3] - 2026-12-25", below an optional "## [Unreleased]".
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md releases REGEX "^## \\[")
list(FILTER releases EXCLUDE REGEX "^## \\[Unreleased\\]")
set(newest "(none)")
if(releases)
    list(GET releases 0 newest)
endif()
if(NOT newest MATCHES "^## \\[([^]]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    string(APPEND faults "\n  CHANGELOG.md's newest release heading is not '## [VERSION] - YYYY-MM-DD': '${newest}'")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    string(APPEND faults "\n  CHANGELOG.md's newest release is ${CMAKE_MATCH_1}")
endif()

if(faults)
    message(FATAL_ERROR "the project's version is ${VERSION} (CMakeLists.txt), but:${faults}")
endif()
message(STATUS "debian/changelog and CHANGELOG.md name ${VERSION}")
