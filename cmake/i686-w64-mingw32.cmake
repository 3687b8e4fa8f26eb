# Toolchain for the 32-bit Windows target: Debian's MinGW-w64 compilers (posix
# threads, dwarf-2 exceptions) against a Qt Core cross-built for them: Qt 5
# by scripts/build-qt-mingw, or with -DQX_QT=4 Qt 4 by scripts/build-qt4
# mingw32. Programs built for the target run under Wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#         [-DQX_QT_MINGW_DIR=<the Qt 5 install folder>]
#   cmake -S . -B build/windows-qt4 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#         -DQX_QT=4 [-DQX_QT4_DIR=<the Qt 4 install folder>]
# Without the folder (cache variable or environment) the newest Qt that the
# script installed under ${XDG_CACHE_HOME:-~/.cache}/qx is used.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QX_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QX_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QX_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# _qx_find_qt_dir(VAR PATTERN SCRIPT WHAT): the Qt install folder VAR from the
# cache variable, the environment, or else the newest one SCRIPT cached.
include(${CMAKE_CURRENT_LIST_DIR}/QxQtCache.cmake)
macro(_qx_find_qt_dir var pattern script what)
    if(NOT ${var} AND DEFINED ENV{${var}})
        set(${var} "$ENV{${var}}")
    endif()
    if(NOT ${var})
        qx_cached_qt_dir(${var} "${pattern}")
    endif()
    if(NOT ${var})
        message(FATAL_ERROR "No ${what}: run ${script}, or pass -D${var}=<its install folder>")
    endif()
    set(${var} "${${var}}" CACHE PATH "${what}")
    set(_qx_qt_dir "${${var}}")
endmacro()

if(NOT QX_QT AND DEFINED ENV{QX_QT})
    set(QX_QT "$ENV{QX_QT}")
endif()
if(QX_QT STREQUAL "4")
    _qx_find_qt_dir(QX_QT4_DIR "qt-4.8.*-mingw32" "scripts/build-qt4 mingw32" "Qt 4 for ${QX_MINGW_TRIPLE}")
else()
    _qx_find_qt_dir(QX_QT_MINGW_DIR "qt-5*-mingw32" "scripts/build-qt-mingw" "Qt 5 for ${QX_MINGW_TRIPLE}")
endif()
# try_compile projects read this file again and need the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_QT QX_QT4_DIR QX_QT_MINGW_DIR)

set(CMAKE_FIND_ROOT_PATH "${_qx_qt_dir}" /usr/${QX_MINGW_TRIPLE})
set(CMAKE_PREFIX_PATH "${_qx_qt_dir}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
