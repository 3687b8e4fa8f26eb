# qx_pe_dll_closure(OUT FILE DIRS OBJDUMP): the DLLs that the PE file FILE
# needs from the folders DIRS (the cross Qt's and the MinGW runtime's),
# directly or through one another, as full paths, each name once: from the
# first of DIRS that holds it (a Qt 4 install has QtCore4.dll in bin/ and
# lib/). Imports found in none of the folders (Windows' own DLLs) are left
# out. Names are matched without regard to case, as Windows does. Usable at
# configure and at install time.
function(qx_pe_dll_closure out file dirs objdump)
    set(found "")
    set(found_names "")
    set(pending "${file}")
    while(pending)
        list(POP_FRONT pending current)
        execute_process(COMMAND ${objdump} -p ${current} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${objdump} -p failed on ${current}")
        endif()
        string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
        foreach(import IN LISTS imports)
            string(REGEX REPLACE "^DLL Name: " "" name "${import}")
            string(TOLOWER "${name}" name)
            foreach(dir IN LISTS dirs)
                file(GLOB candidates "${dir}/*.dll" "${dir}/*.DLL")
                foreach(candidate IN LISTS candidates)
                    get_filename_component(base "${candidate}" NAME)
                    string(TOLOWER "${base}" base)
                    # list(FIND), not IN_LIST: install scripts run without the
                    # project's policies.
                    list(FIND found_names "${base}" known)
                    if(base STREQUAL name AND known EQUAL -1)
                        list(APPEND found "${candidate}")
                        list(APPEND found_names "${base}")
                        list(APPEND pending "${candidate}")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endwhile()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()
