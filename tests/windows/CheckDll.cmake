# Fails unless the Windows DLL exports exactly the host interface's C
# functions of the export list NAMES (comma-separated) under their plain
# names and the driver object's default constructor, and imports nothing a
# host with Qt lacks: QTCORE (Qt5Core.dll or QtCore4.dll, the one it was
# built against), DLLs that come with Windows itself, and the MinGW runtime
# DLLs that QTCORE needs too (found with the compiler CXX), but never
# libstdc++, which the DLL carries inside so as not to depend on the version
# of the host's copy.
#   cmake -DDLL=... -DQTCORE=... -DNAMES=a,b,... -DOBJDUMP=... -DCXXFILT=... -DCXX=... -P CheckDll.cmake
cmake_minimum_required(VERSION 3.20)
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll shell32.dll ole32.dll ws2_32.dll)

string(REPLACE "," ";" expected "${NAMES}")
if(NOT expected)
    message(FATAL_ERROR "NAMES lists no exports")
endif()
list(APPEND expected "Tovrena_QX_Series::Tovrena_QX_Series()")

# pe_tables(FILE EXPORTS IMPORTS): the export names (demangled) and the
# imported DLLs (in lower case) of a PE file, from objdump -p. Export names
# stand in the name pointer table, one "[ n] name" a row, up to the next
# empty row; imports as "DLL Name: name".
function(pe_tables file exports_var imports_var)
    execute_process(COMMAND ${OBJDUMP} -p ${file} COMMAND ${CXXFILT} -n
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p failed on ${file}")
    endif()
    string(REPLACE ";" "," out "${out}")
    string(REPLACE "\n" ";" rows "${out}")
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
    set(${exports_var} "${exports}" PARENT_SCOPE)
    set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()

pe_tables(${DLL} exports imports)
pe_tables(${QTCORE} qt_exports qt_imports)
get_filename_component(qt_dll "${QTCORE}" NAME)
string(TOLOWER "${qt_dll}" qt_dll)
# The MinGW runtime DLLs QTCORE imports, and the ones those import in turn:
# a host cannot load QTCORE without them all (the posix threads libgcc, which
# the driver shares with Qt, brings libwinpthread-1.dll).
set(runtime_dlls "")
set(pending ${qt_imports})
list(FILTER pending INCLUDE REGEX "^lib")
while(pending)
    list(POP_FRONT pending runtime)
    if(runtime IN_LIST runtime_dlls)
        continue()
    endif()
    list(APPEND runtime_dlls ${runtime})
    execute_process(COMMAND ${CXX} -print-file-name=${runtime} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}")
        pe_tables(${found} runtime_exports runtime_imports)
        list(FILTER runtime_imports INCLUDE REGEX "^lib")
        list(APPEND pending ${runtime_imports})
    endif()
endwhile()
list(FILTER runtime_dlls EXCLUDE REGEX "^libstdc\\+\\+")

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
list(REMOVE_ITEM foreign ${qt_dll} ${system_dlls} ${runtime_dlls})
if(foreign)
    string(APPEND faults "\n  imports DLLs that neither Windows nor ${qt_dll} brings: ${foreign}")
endif()
if(NOT qt_dll IN_LIST imports)
    string(APPEND faults "\n  does not import ${qt_dll}")
endif()
if(faults)
    message(FATAL_ERROR "${DLL}:${faults}")
endif()
list(LENGTH exports n)
message(STATUS "exports match the host interface (${n} names); imports: ${imports}")
