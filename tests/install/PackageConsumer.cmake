# Unpacks release packages into WORK_DIR (no root, no install), builds the
# consumer project against what they hold with find_package (and, from the
# Debian packages, with pkg-config too), runs it, and runs the host console
# the packages carry.
#   deb: cmake -DKIND=deb -DPACKAGES="a.deb;b.deb" -DCONSUMER_DIR=... -DWORK_DIR=...
#        [-DTOOLCHAIN=cmake/i386-linux-gnu.cmake] -P PackageConsumer.cmake
#   zip: cmake -DKIND=zip -DPACKAGES=x.zip -DCONSUMER_DIR=... -DWORK_DIR=...
#        -DTOOLCHAIN=cmake/i686-w64-mingw32.cmake -DQT_DIR=<cross Qt> [-DQT_MAJOR=4|5]
#        -DWINE_RUN=tests/windows/wine-run -DDLL_DIRS=<Qt's and MinGW's DLL folders, colon-separated>
#        -P PackageConsumer.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
file(MAKE_DIRECTORY ${root})

include(${CMAKE_CURRENT_LIST_DIR}/Step.cmake)

set(configure_args "")
if(TOOLCHAIN)
    list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()

if(KIND STREQUAL "deb")
    foreach(package IN LISTS PACKAGES)
        step(dpkg-deb -x ${package} ${root})
    endforeach()
    # As if installed into /usr: find_package searches <prefix>/lib/<multiarch>/cmake.
    # The same consumer through the CMake package, then through the
    # pkg-config file.
    file(GLOB libdirs LIST_DIRECTORIES true ${root}/usr/lib/*-linux-gnu)
    list(TRANSFORM libdirs APPEND /pkgconfig OUTPUT_VARIABLE pcdirs)
    string(REPLACE ";" ":" libdirs "${libdirs}")
    string(REPLACE ";" ":" pcdirs "${pcdirs}")
    foreach(finder cmake pkgconfig)
        set(build ${WORK_DIR}/consumer-${finder})
        set(pkgconfig OFF)
        if(finder STREQUAL "pkgconfig")
            set(pkgconfig ON)
        endif()
        step(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdirs}
             ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} ${configure_args}
             -DCMAKE_PREFIX_PATH=${root}/usr -DQX_CONSUMER_PKGCONFIG=${pkgconfig})
        step(${CMAKE_COMMAND} --build ${build})
        step(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdirs} ${build}/consumer)
    endforeach()
    # The console finds the packaged driver and variables file from its own
    # folder, and polls its in-process simulated PLC.
    step(${root}/usr/bin/qx-host --cycles 1 --json)
elseif(KIND STREQUAL "zip")
    step(${CMAKE_COMMAND} -E chdir ${root} ${CMAKE_COMMAND} -E tar xf ${PACKAGES})
    file(GLOB top LIST_DIRECTORIES true ${root}/*)
    # The toolchain's find root would re-root a prefix path: name the
    # package's folder itself.
    if(QT_MAJOR STREQUAL "4")
        list(APPEND configure_args -DQX_QT=4 -DQX_QT4_DIR=${QT_DIR})
    else()
        list(APPEND configure_args -DQX_QT_MINGW_DIR=${QT_DIR})
    endif()
    step(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer ${configure_args}
         -DTovrenaQXSeries_DIR=${top}/lib/cmake/TovrenaQXSeries)
    step(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
    step(${WINE_RUN} "${top}/bin:${DLL_DIRS}" wine ${WORK_DIR}/consumer/consumer.exe)
    if(EXISTS ${top}/qx-host/qx-host.exe)
        # Runs as it is: no folder but its own is searched for DLLs. With no
        # PLC here (and no simulated one on Windows), a port that is not there
        # shows that it started, loaded the driver beside it and read its
        # variables.
        execute_process(COMMAND ${WINE_RUN} "" wine ${top}/qx-host/qx-host.exe --port COM77 --cycles 1
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 2 OR NOT err MATCHES "cannot open COM77")
            message(FATAL_ERROR "qx-host.exe from ${PACKAGES} did not get as far as its port: exit ${rc}\n${out}\n${err}")
        endif()
    else()
        message(STATUS "${PACKAGES} holds no qx-host folder: qx-host is not built for this Windows build")
    endif()
else()
    message(FATAL_ERROR "KIND must be deb or zip")
endif()
message(STATUS "the consumer built and ran against ${PACKAGES}")
