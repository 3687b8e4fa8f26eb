# Installs the library, the host-facing header and a package configuration so
# that another CMake project can find_package(TovrenaQXSeries) and link
# TovrenaQXSeries::Tovrena_QX_Series. Components, for the packages: runtime
# (the shared library), development (the rest).
include(CMakePackageConfigHelpers)

install(TARGETS Tovrena_QX_Series EXPORT TovrenaQXSeriesTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/Tovrena_QX_Series.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(QX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TovrenaQXSeries)
install(EXPORT TovrenaQXSeriesTargets NAMESPACE TovrenaQXSeries:: DESTINATION ${QX_CMAKE_DIR}
    COMPONENT development)
configure_package_config_file(cmake/TovrenaQXSeriesConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/TovrenaQXSeriesConfig.cmake INSTALL_DESTINATION ${QX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TovrenaQXSeriesConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TovrenaQXSeriesConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TovrenaQXSeriesConfigVersion.cmake
        DESTINATION ${QX_CMAKE_DIR} COMPONENT development)

# The pkg-config file beside the CMake package. The library exchanges Qt
# value types with its user, so it requires the QtCore it was built with:
# Qt 4's pkg-config name is QtCore, Qt 5's Qt5Core. The header includes Qt
# 5's, which refuse code built without -fPIC where Qt 5 was built with
# -reduce-relocations, as Debian's is; Qt5Core.pc does not say so, and a
# compiler option has no place in a .pc file, so the file says it in words.
set(QX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QX_PC_TO_PREFIX /prefix/${QX_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" QX_PC_TO_PREFIX "${QX_PC_TO_PREFIX}")
if(QX_QT STREQUAL "4")
    set(QX_PC_QT "QtCore = ${QX_QT_VERSION}")
    set(QX_PC_NOTE "")
else()
    set(QX_PC_QT "Qt5Core >= ${QX_QT_VERSION}")
    set(QX_PC_NOTE "\n# Qt 5's headers, which the driver's header includes, want the code\n# that includes them built with -fPIC.")
endif()
configure_file(cmake/tovrena-qx-series.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tovrena-qx-series.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovrena-qx-series.pc DESTINATION ${QX_PC_DIR} COMPONENT development)

# The Debian package's symbols file, from the one export list: the host
# interface's C names and the driver object's constructor, each there since
# the first release of this SONAME, as its major version changes whenever
# the host interface does. debian/rules hands it to dh_makeshlibs, which
# fails the package when the library exports anything else.
if(NOT WIN32)
    set(qx_symbols "libTovrena_QX_Series.so.${PROJECT_VERSION_MAJOR} libtovrena-qx-series${PROJECT_VERSION_MAJOR} #MINVER#\n* Build-Depends-Package: libtovrena-qx-series-dev\n")
    foreach(name IN LISTS QX_HOST_EXPORT_NAMES)
        string(APPEND qx_symbols " ${name}@Base ${PROJECT_VERSION_MAJOR}.0.0\n")
    endforeach()
    string(APPEND qx_symbols " (c++)\"Tovrena_QX_Series::Tovrena_QX_Series()@Base\" ${PROJECT_VERSION_MAJOR}.0.0\n")
    file(WRITE ${PROJECT_BINARY_DIR}/debian/libtovrena-qx-series${PROJECT_VERSION_MAJOR}.symbols "${qx_symbols}")
endif()

# The host guide's minimal host, beside the guide (the packages put the guide
# at the zip's top and in the -dev package's documentation folder).
if(WIN32)
    set(QX_GUIDE_DIR .)
else()
    set(QX_GUIDE_DIR ${CMAKE_INSTALL_DATADIR}/doc/libtovrena-qx-series-dev)
endif()
install(FILES examples/minimal-host/MinimalHost.h examples/minimal-host/MinimalHost.cpp
        DESTINATION ${QX_GUIDE_DIR}/examples/minimal-host COMPONENT development)
