# The driver DLL's version resource, read back from the DLL with windres:
# FILEVERSION and FileVersion are the project's version, and the Qt it names
# is the version that the QtCore DLL it is built against carries in its own
# resource, so that the text comes from the Qt actually linked.
#   cmake -DDLL=... -DQTCORE=<QtCore DLL> -DWINDRES=... -DVERSION=1.2.3 -P CheckVersionResource.cmake

# resource_of(VAR FILE): FILE's resources as windres writes them in rc form.
function(resource_of var file)
    execute_process(COMMAND ${WINDRES} -i ${file} -O rc RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${WINDRES} cannot read the resources of ${file}: ${err}")
    endif()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

resource_of(qt_rc ${QTCORE})
if(NOT qt_rc MATCHES "FILEVERSION ([0-9]+), ([0-9]+), ([0-9]+)")
    message(FATAL_ERROR "${QTCORE} has no FILEVERSION to tell its Qt version:\n${qt_rc}")
endif()
set(qt_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
set(built_with "Qt ${qt_version}, MinGW-w64 i686")

resource_of(dll_rc ${DLL})
string(REPLACE "." ", " file_version "${VERSION}")
set(expected
    "FILEVERSION ${file_version}, 0"
    "PRODUCTVERSION ${file_version}, 0"
    "FILETYPE 0x2"
    "VALUE \"FileVersion\", \"${VERSION}\""
    "VALUE \"ProductVersion\", \"${VERSION} (${built_with})\""
    "VALUE \"FileDescription\", \"QX series Modbus RTU driver (${built_with})\""
    "VALUE \"OriginalFilename\", \"Tovrena_QX_Series.dll\"")
set(missing "")
foreach(line IN LISTS expected)
    string(FIND "${dll_rc}" "${line}" at)
    if(at LESS 0)
        string(APPEND missing "\n  ${line}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "${DLL}'s version resource lacks:${missing}\nIt holds:\n${dll_rc}")
endif()
message(STATUS "${DLL}: version ${VERSION}, built with ${built_with}")
