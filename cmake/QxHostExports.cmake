# QX_HOST_EXPORT_NAMES: the host interface's C export names, read from the
# one list of them, include/QxHostExports.h, for the version script and the
# export checks.
set(QX_HOST_EXPORTS_HEADER ${PROJECT_SOURCE_DIR}/include/QxHostExports.h)
# Read whole: the rows end in a backslash, which a CMake list would take for
# an escape of its separator.
file(READ ${QX_HOST_EXPORTS_HEADER} qx_export_text)
string(REGEX MATCHALL "\n *X\\([A-Za-z]+\\)" qx_export_rows "${qx_export_text}")
set(QX_HOST_EXPORT_NAMES "")
foreach(row IN LISTS qx_export_rows)
    string(REGEX REPLACE "^\n *X\\(([A-Za-z]+)\\)$" "\\1" name "${row}")
    list(APPEND QX_HOST_EXPORT_NAMES ${name})
endforeach()
list(LENGTH QX_HOST_EXPORT_NAMES qx_export_count)
if(qx_export_count EQUAL 0)
    message(FATAL_ERROR "${QX_HOST_EXPORTS_HEADER} lists no exports")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QX_HOST_EXPORTS_HEADER})
