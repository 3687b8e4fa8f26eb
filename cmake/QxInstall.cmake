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

# The host guide's minimal host, beside the guide (the packages put the guide
# at the zip's top and in the -dev package's documentation folder).
if(WIN32)
    set(QX_GUIDE_DIR .)
else()
    set(QX_GUIDE_DIR ${CMAKE_INSTALL_DATADIR}/doc/libtovrena-qx-series-dev)
endif()
install(FILES examples/minimal-host/MinimalHost.h examples/minimal-host/MinimalHost.cpp
        DESTINATION ${QX_GUIDE_DIR}/examples/minimal-host COMPONENT development)
