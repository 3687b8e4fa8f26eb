# Selects the Qt the driver is built against, the same sources for either:
#   QX_QT=5 (default)  Qt 5 Core, for hosts ported to Qt 5 and for the tools
#   QX_QT=4            Qt 4.8 Core from QX_QT4_DIR, an install folder that
#                      scripts/build-qt4 prints; without it, the newest one
#                      that script cached for this target
# Sets QX_QT_CORE, the imported QtCore target every other target links,
# QX_QT_VERSION, the version of that QtCore ("4.8.7"), and on Windows
# QX_QT_CORE_DLL, the QtCore DLL the host loads beside the driver.
set(QX_QT 5 CACHE STRING "Qt major version to build against: 4 or 5")
set_property(CACHE QX_QT PROPERTY STRINGS 4 5)
set(QX_QT4_DIR "" CACHE PATH "Qt 4 install folder (scripts/build-qt4 prints it)")

# The build-qt4 target name of the platform being built for.
function(qx_qt4_target out)
    if(WIN32)
        set(${out} mingw32 PARENT_SCOPE)
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(${out} i386 PARENT_SCOPE)
    else()
        set(${out} x86_64 PARENT_SCOPE)
    endif()
endfunction()

if(QX_QT STREQUAL "4")
    if(NOT QX_QT4_DIR)
        include(${CMAKE_CURRENT_LIST_DIR}/QxQtCache.cmake)
        qx_qt4_target(target)
        qx_cached_qt_dir(found "qt-4.8.*-${target}")
        if(NOT found)
            message(FATAL_ERROR "No Qt 4 for ${target}: run scripts/build-qt4 ${target}, "
                                "or pass -DQX_QT4_DIR=<its install folder>")
        endif()
        set(QX_QT4_DIR "${found}" CACHE PATH "Qt 4 install folder (scripts/build-qt4 prints it)" FORCE)
    endif()
    if(NOT EXISTS "${QX_QT4_DIR}/bin/qmake")
        message(FATAL_ERROR "QX_QT4_DIR=${QX_QT4_DIR} holds no bin/qmake: pass the folder scripts/build-qt4 prints")
    endif()
    set(QT_QMAKE_EXECUTABLE "${QX_QT4_DIR}/bin/qmake" CACHE FILEPATH "qmake of the Qt 4 in QX_QT4_DIR" FORCE)
    find_package(Qt4 4.8 REQUIRED COMPONENTS QtCore)
    set(QX_QT_CORE Qt4::QtCore)
    set(QX_QT_VERSION ${QT_VERSION_MAJOR}.${QT_VERSION_MINOR}.${QT_VERSION_PATCH})
    if(WIN32)
        set(QX_QT_CORE_DLL "${QT_BINARY_DIR}/QtCore4.dll")
        if(NOT EXISTS "${QX_QT_CORE_DLL}")
            set(QX_QT_CORE_DLL "${QT_LIBRARY_DIR}/QtCore4.dll")
        endif()
    endif()
    message(STATUS "Qt ${QTVERSION} from ${QX_QT4_DIR}")
elseif(QX_QT STREQUAL "5")
    find_package(Qt5 5.9 REQUIRED COMPONENTS Core)
    set(QX_QT_CORE Qt5::Core)
    set(QX_QT_VERSION ${Qt5Core_VERSION})
    if(WIN32)
        get_target_property(QX_QT_CORE_DLL Qt5::Core IMPORTED_LOCATION_RELEASE)
    endif()
else()
    message(FATAL_ERROR "QX_QT must be 4 or 5, not '${QX_QT}'")
endif()
