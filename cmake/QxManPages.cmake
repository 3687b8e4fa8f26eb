# The man pages of qx-host and qx-sim, made by help2man from each program's
# --help and an include file of what --help leaves out (docs/man/*.h2m).
# Generated rather than written by hand, so that a page cannot fall behind
# its program's options; tests/packaging checks that help2man took every
# option and every word of --help. A program that cannot run here (the
# Windows build) gets none; nor do the sanitizer builds, whose programs
# report at exit.
if(WIN32 OR QX_SANITIZE)
    return()
endif()
set(qx_man_tools "")
foreach(tool qx-host qx-sim)
    if(TARGET ${tool})
        list(APPEND qx_man_tools ${tool})
    endif()
endforeach()
if(NOT qx_man_tools)
    return()
endif()
find_program(QX_HELP2MAN help2man)
if(NOT QX_HELP2MAN)
    list(JOIN qx_man_tools " and " names)
    qx_missing_package("the man pages of ${names}" help2man)
    return()
endif()

set(qx_man_name_qx-host "host console that polls a QX series PLC through the driver library")
set(qx_man_name_qx-sim "simulated QX series PLC, a Modbus RTU slave")
set(QX_MAN_DIR ${PROJECT_BINARY_DIR}/man)
foreach(tool IN LISTS qx_man_tools)
    set(include_file ${PROJECT_SOURCE_DIR}/docs/man/${tool}.h2m)
    add_custom_command(OUTPUT ${QX_MAN_DIR}/${tool}.1
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_MAN_DIR}
        COMMAND ${QX_HELP2MAN} --no-info --version-string=${PROJECT_VERSION} "--name=${qx_man_name_${tool}}"
                --include=${include_file} --output=${QX_MAN_DIR}/${tool}.1 $<TARGET_FILE:${tool}>
        DEPENDS ${tool} ${include_file}
        COMMENT "Man page of ${tool} from its --help")
    add_custom_target(${tool}-man ALL DEPENDS ${QX_MAN_DIR}/${tool}.1)
    install(FILES ${QX_MAN_DIR}/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()
