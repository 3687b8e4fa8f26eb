# The Windows target's tests: GoogleTest built for the target from Debian's
# sources, and every test program run under Wine through wine-run, which
# gives it a 32-bit prefix of its own and the folders of the DLLs it needs:
# the driver's, the QtCore DLL (Qt5Core.dll or QtCore4.dll) and the MinGW
# runtime that it and the test programs import.
set(QX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
    endif()
endforeach()

# Folders of the target's DLLs, in the order Wine is to search them.
function(qx_target_dll_dirs out)
    get_filename_component(qt_dir "${QX_QT_CORE_DLL}" DIRECTORY)
    get_target_property(driver_dir Tovrena_QX_Series BINARY_DIR)
    set(dirs "${driver_dir}" "${qt_dir}")
    foreach(runtime libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot find ${runtime}")
        endif()
        get_filename_component(dir "${found}" DIRECTORY)
        list(APPEND dirs "${dir}")
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    string(REPLACE ";" ":" dirs "${dirs}")
    set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

qx_target_dll_dirs(QX_TARGET_DLL_DIRS)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${QX_TARGET_DLL_DIRS} ${CMAKE_CROSSCOMPILING_EMULATOR})
# Listing a program's cases needs Wine too: do it when CTest runs, not at build time.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Left to the Linux builds: the loader probe of tests/exports (dlopen; the
# tests here load the DLL the Windows host's way instead), the simulator's
# tests (qx-sim is not built for Windows), the end-to-end tests (pseudo-
# terminals; qx-host.exe has its own over a COM port, in windows/) and the
# stress and soak tests (long; the Linux and tsan builds run them). The host
# console's own tests run here too.
list(APPEND QX_TEST_MODULES_SKIPPED exports sim e2e stress soak)
