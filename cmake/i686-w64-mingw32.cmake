# Toolchain for the 32-bit Windows target: Debian's MinGW-w64 compilers (posix
# threads, dwarf-2 exceptions) against a Qt 5 Core cross-built for them by
# scripts/build-qt-mingw. Programs built for the target run under Wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#         [-DQX_QT_MINGW_DIR=<the Qt install folder>]
# Without QX_QT_MINGW_DIR (cache variable or environment) the newest Qt that
# scripts/build-qt-mingw installed under ${XDG_CACHE_HOME:-~/.cache}/qx is used.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QX_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QX_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QX_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

if(NOT QX_QT_MINGW_DIR AND DEFINED ENV{QX_QT_MINGW_DIR})
    set(QX_QT_MINGW_DIR "$ENV{QX_QT_MINGW_DIR}")
endif()
if(NOT QX_QT_MINGW_DIR)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(_qx_cache "$ENV{XDG_CACHE_HOME}/qx")
    else()
        set(_qx_cache "$ENV{HOME}/.cache/qx")
    endif()
    file(GLOB _qx_stamps "${_qx_cache}/qt-*-mingw32/.qx-built")
    if(_qx_stamps)
        list(SORT _qx_stamps COMPARE NATURAL ORDER DESCENDING)
        list(GET _qx_stamps 0 _qx_stamp)
        get_filename_component(QX_QT_MINGW_DIR "${_qx_stamp}" DIRECTORY)
    else()
        message(FATAL_ERROR "No Qt for ${QX_MINGW_TRIPLE} under ${_qx_cache}: run scripts/build-qt-mingw, "
                            "or pass -DQX_QT_MINGW_DIR=<its install folder>")
    endif()
endif()
set(QX_QT_MINGW_DIR "${QX_QT_MINGW_DIR}" CACHE PATH "Qt 5 cross-built for ${QX_MINGW_TRIPLE}")
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_QT_MINGW_DIR)

set(CMAKE_FIND_ROOT_PATH "${QX_QT_MINGW_DIR}" /usr/${QX_MINGW_TRIPLE})
set(CMAKE_PREFIX_PATH "${QX_QT_MINGW_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
