# Fails if PROGRAM holds any member of the driver object: the host console
# reaches the driver only by loading its library.
#   cmake -DPROGRAM=... -DNM=... -P CheckNoDriverCode.cmake
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*Tovrena_QX_Series::[^\n]*" driver_code "${out}")
if(driver_code)
    string(REPLACE ";" "\n" driver_code "${driver_code}")
    message(FATAL_ERROR "${PROGRAM} holds driver code:\n${driver_code}")
endif()
message(STATUS "${PROGRAM} holds no driver code")
