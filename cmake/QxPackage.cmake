# Release packages through CPack (`./run package` drives it). Linux: Debian
# packages of the library (runtime), of the header, the CMake package and
# the host guide (development), and of the tools. Windows: one zip holding
# the DLL, its import library, the header, the CMake package, the host guide,
# a README naming the DLLs a host must have beside it, and a qx-host folder
# that runs as it is.
set(CPACK_PACKAGE_NAME TovrenaQXSeries)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modbus RTU master driver for QX series PLCs, loaded by an HMI host")
set(CPACK_PACKAGE_CONTACT "QX driver maintainers <qx-driver@maintainers.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)

# The Qt the library is built against, as "5.15.8" and "5".
if(Qt5Core_VERSION)
    set(QX_PACKAGE_QT_VERSION ${Qt5Core_VERSION})
elseif(QT_VERSION_MAJOR)
    set(QX_PACKAGE_QT_VERSION ${QT_VERSION_MAJOR}.${QT_VERSION_MINOR}.${QT_VERSION_PATCH})
else()
    set(QX_PACKAGE_QT_VERSION ${QX_QT})
endif()
string(REGEX MATCH "^[0-9]+" QX_PACKAGE_QT_MAJOR "${QX_PACKAGE_QT_VERSION}")

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/QxWindowsDlls.cmake)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_PACKAGE_FILE_NAME Tovrena_QX_Series-${PROJECT_VERSION}-win32-qt${QX_PACKAGE_QT_MAJOR})
    install(FILES docs/host-guide.md DESTINATION . COMPONENT development)

    # Where the DLLs a program needs come from: the cross Qt and the MinGW
    # runtime the compiler links against.
    set(dll_dirs "")
    if(TARGET Qt5::Core)
        get_target_property(qt_core_dll Qt5::Core IMPORTED_LOCATION_RELEASE)
        get_filename_component(qt_bin "${qt_core_dll}" DIRECTORY)
        list(APPEND dll_dirs "${qt_bin}")
    endif()
    foreach(qt_dir QX_QT_MINGW_DIR QX_QT4_DIR)
        if(${qt_dir})
            list(APPEND dll_dirs "${${qt_dir}}/bin" "${${qt_dir}}/lib")
        endif()
    endforeach()
    foreach(runtime libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${found}")
            get_filename_component(found "${found}" DIRECTORY)
            get_filename_component(found "${found}" REALPATH)
            list(APPEND dll_dirs "${found}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dll_dirs)

    set(qx_host "")
    if(TARGET qx-host)
        set(qx_host "$<TARGET_FILE:qx-host>")
        install(TARGETS qx-host RUNTIME DESTINATION qx-host COMPONENT tools)
        # qx-host inlines dygraphs into its chart pages: its licence goes with it.
        install(FILES $<TARGET_FILE:Tovrena_QX_Series> tools/qx-host/example-vars.csv tools/chart/COPYING.dygraphs
                DESTINATION qx-host COMPONENT tools)
    endif()
    # The README and the qx-host folder's DLLs are made when installing, from
    # the import tables of the files built.
    install(CODE "
        set(QX_DLL \"$<TARGET_FILE:Tovrena_QX_Series>\")
        set(QX_HOST \"${qx_host}\")
        set(QX_DLL_DIRS \"${dll_dirs}\")
        set(QX_OBJDUMP \"${CMAKE_OBJDUMP}\")
        set(QX_VERSION \"${PROJECT_VERSION}\")
        set(QX_QT_VERSION \"${QX_PACKAGE_QT_VERSION}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/QxWindowsDlls.cmake\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/QxWindowsPackageFiles.cmake\")
        " COMPONENT development)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
    else()
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    endif()
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtovrena-qx-series${PROJECT_VERSION_MAJOR})
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtovrena-qx-series-dev)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    # The CMake package finds Qt 5 Core through its own CMake files.
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qtbase5-dev")
    set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tovrena-qx-tools)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
    install(FILES docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libtovrena-qx-series-dev
            COMPONENT development)
    foreach(tool qx-host qx-sim)
        if(TARGET ${tool})
            install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
        endif()
    endforeach()
    if(TARGET qx-host)
        install(FILES tools/qx-host/example-vars.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/tovrena-qx-tools
                COMPONENT tools)
        install(FILES tools/chart/COPYING.dygraphs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovrena-qx-tools
                COMPONENT tools)
    endif()
endif()

include(CPack)
