# The public header names the driver's version for the host's preprocessor;
# it must be the project's. Refuses a configuration where the two differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/Tovrena_QX_Series.h qx_version_lines
     REGEX "^#define TOVRENA_QX_SERIES_VERSION")
set(qx_header_version "")
foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "TOVRENA_QX_SERIES_VERSION_${part} ([0-9]+)" found "${qx_version_lines}")
    list(APPEND qx_header_version "${CMAKE_MATCH_1}")
endforeach()
string(JOIN "." qx_header_version ${qx_header_version})
string(REGEX MATCH "TOVRENA_QX_SERIES_VERSION \"([^\"]*)\"" found "${qx_version_lines}")
if(NOT qx_header_version STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "include/Tovrena_QX_Series.h names version ${qx_header_version} (\"${CMAKE_MATCH_1}\"), "
                        "the project ${PROJECT_VERSION}: set TOVRENA_QX_SERIES_VERSION_MAJOR, _MINOR, _PATCH and "
                        "TOVRENA_QX_SERIES_VERSION there to the version of project() in CMakeLists.txt")
endif()
