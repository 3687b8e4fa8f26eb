# The Windows DLL's version resource (cmake/VersionInfo.rc.in): the project's
# version, and the Qt and compiler the DLL is built with, as
# "Qt 4.8.7, MinGW-w64 i686". Compiled by the MinGW-w64 windres that the
# toolchain file names.
if(NOT WIN32)
    return()
endif()
enable_language(RC)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    message(FATAL_ERROR "the version resource names MinGW-w64 i686, but the compiler is "
                        "${CMAKE_CXX_COMPILER_ID} for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(QX_BUILT_WITH "Qt ${QX_QT_VERSION}, MinGW-w64 ${CMAKE_SYSTEM_PROCESSOR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in ${PROJECT_BINARY_DIR}/driver/VersionInfo.rc @ONLY)
target_sources(Tovrena_QX_Series PRIVATE ${PROJECT_BINARY_DIR}/driver/VersionInfo.rc)
