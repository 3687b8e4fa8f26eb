# Builds TARGET (the layering probes) in BUILD_DIR, going on past errors, and
# fails unless the build fails with COUNT errors, each one a header of
# HEADERS (comma-separated) that was not found.
#   cmake -DBUILD_DIR=... -DTARGET=... -DHEADERS=a,b -DKEEP_GOING=-k -DCOUNT=n -P CheckForbiddenIncludes.cmake
string(REPLACE "," ";" headers "${HEADERS}")
string(REPLACE "," ";" keep_going "${KEEP_GOING}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET} -- ${keep_going}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(log "${out}${err}")
if(rc EQUAL 0)
    message(FATAL_ERROR "the probes that include forbidden headers compiled: the layering is not enforced")
endif()
# gcc: "fatal error: x/Y.h: No such file or directory"; clang: "'x/Y.h' file not found".
string(REGEX MATCHALL "[^\n]*(No such file or directory|file not found)[^\n]*" missing "${log}")
list(LENGTH missing found)
if(NOT found EQUAL COUNT)
    message(FATAL_ERROR "expected ${COUNT} missing-header errors, found ${found}:\n${log}")
endif()
foreach(header IN LISTS headers)
    string(FIND "${missing}" "${header}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "no probe failed for want of ${header}:\n${log}")
    endif()
endforeach()
message(STATUS "all ${COUNT} forbidden includes fail to compile")
