# Fails unless the Windows DLL exports exactly the names the Linux build's
# version script MAP makes global (the host interface's C functions under
# their plain names and the driver object's default constructor), and imports
# nothing but Qt5Core.dll and DLLs that come with Windows itself.
#   cmake -DDLL=... -DMAP=... -DOBJDUMP=... -DCXXFILT=... -P CheckDll.cmake
cmake_minimum_required(VERSION 3.20)
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll shell32.dll ole32.dll ws2_32.dll)

# C names stand alone, "name;"; C++ names quoted inside extern "C++" { }.
# The semicolons go first: CMake would read them as list separators.
file(READ ${MAP} map)
string(REPLACE ";" "" map "${map}")
string(REPLACE "\n" ";" lines "${map}")
set(expected "")
foreach(line IN LISTS lines)
    # Two tests, not one if() with OR: the second MATCHES would clear the
    # first one's CMAKE_MATCH_1.
    if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)$")
        list(APPEND expected "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*\"(.+)\"$")
        list(APPEND expected "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT expected)
    message(FATAL_ERROR "${MAP} names no exports")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} COMMAND ${CXXFILT} -n
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${DLL}")
endif()
string(REPLACE "\n" ";" rows "${out}")

# Export names stand in the name pointer table, one "[ n] name" a row, up to
# the next empty row; imports as "DLL Name: name".
set(exports "")
set(imports "")
set(in_names FALSE)
foreach(row IN LISTS rows)
    if(row MATCHES "^\\[Ordinal/Name Pointer\\] Table")
        set(in_names TRUE)
    elseif(in_names AND row MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
        list(APPEND exports "${CMAKE_MATCH_1}")
    elseif(in_names)
        set(in_names FALSE)
    elseif(row MATCHES "DLL Name: (.+)$")
        string(TOLOWER "${CMAKE_MATCH_1}" dll)
        list(APPEND imports "${dll}")
    endif()
endforeach()

# The constructor stands twice (complete and base object), at one address.
list(REMOVE_DUPLICATES exports)
list(SORT exports)
list(SORT expected)
set(faults "")
if(NOT exports STREQUAL expected)
    set(extra ${exports})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${exports})
    string(APPEND faults "\n  exports differ from the host interface: missing: ${missing}; extra: ${extra}")
endif()
set(foreign ${imports})
list(REMOVE_ITEM foreign qt5core.dll ${system_dlls})
if(foreign)
    string(APPEND faults "\n  imports DLLs that are neither Qt5Core.dll nor Windows' own: ${foreign}")
endif()
if(NOT "qt5core.dll" IN_LIST imports)
    string(APPEND faults "\n  does not import Qt5Core.dll")
endif()
if(faults)
    message(FATAL_ERROR "${DLL}:${faults}")
endif()
list(LENGTH exports n)
message(STATUS "exports match the host interface (${n} names); imports: ${imports}")
