# Release packages (`./run package` drives them). Windows: one zip through
# CPack holding the DLL, its import library, the header, the CMake package,
# the host guide, a README naming the DLLs a host must have beside it, and a
# qx-host folder that runs as it is. Linux: the files the Debian packages
# take from the install, which debian/rules builds with debhelper (the
# reasons are there); debian/*.install share them out among the packages.
set(CPACK_PACKAGE_NAME TovrenaQXSeries)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modbus RTU master driver for QX series PLCs, loaded by an HMI host")
set(CPACK_PACKAGE_CONTACT "QX driver maintainers <qx-driver@maintainers.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)


if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/QxWindowsDlls.cmake)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_PACKAGE_FILE_NAME Tovrena_QX_Series-${PROJECT_VERSION}-win32-qt${QX_QT})
    install(FILES docs/host-guide.md CHANGELOG.md DESTINATION . COMPONENT development)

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
        # The console's manual goes where its user is, beside the program; qx-host
        # inlines dygraphs into its chart pages, so its licence goes with it.
        install(FILES $<TARGET_FILE:Tovrena_QX_Series> tools/qx-host/example-vars.csv docs/host-console.md tools/chart/COPYING.dygraphs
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
        set(QX_QT_VERSION \"${QX_QT_VERSION}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/QxWindowsDlls.cmake\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/QxWindowsPackageFiles.cmake\")
        " COMPONENT development)
else()
    install(FILES docs/host-guide.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libtovrena-qx-series-dev
            COMPONENT development)
    foreach(tool qx-host qx-sim)
        if(TARGET ${tool})
            install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
        endif()
    endforeach()
    if(TARGET qx-host)
        install(FILES tools/qx-host/example-vars.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/tovrena-qx-tools
                COMPONENT tools)
        install(FILES docs/host-console.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovrena-qx-tools COMPONENT tools)
        install(FILES tools/chart/COPYING.dygraphs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovrena-qx-tools
                COMPONENT tools)
    endif()
    return()
endif()

include(CPack)
