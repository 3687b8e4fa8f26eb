# Run when the Windows package is installed (cmake/QxPackage.cmake sets the
# QX_ variables): writes README.txt, naming the DLLs that the driver DLL
# needs beside it, and puts the DLLs qx-host.exe needs into its folder.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

qx_pe_dll_closure(needed "${QX_DLL}" "${QX_DLL_DIRS}" "${QX_OBJDUMP}")
set(names "")
foreach(dll IN LISTS needed)
    get_filename_component(name "${dll}" NAME)
    string(APPEND names "    ${name}\n")
endforeach()

set(host_lines "")
if(QX_HOST)
    set(host_lines "qx-host/                        the host console with the driver and the DLLs it needs:
                                run qx-host\\qx-host.exe --help
")
endif()

file(WRITE "${prefix}/README.txt" "Tovrena_QX_Series ${QX_VERSION} for 32-bit Windows
built against Qt ${QX_QT_VERSION} with MinGW-w64 i686 (posix threads, dwarf-2 exceptions)

bin/Tovrena_QX_Series.dll       the driver the host loads
lib/libTovrena_QX_Series.dll.a  its import library
include/Tovrena_QX_Series.h     the host interface: records, callback type, exports
lib/cmake/TovrenaQXSeries/      find_package(TovrenaQXSeries) for CMake projects
lib/pkgconfig/                  tovrena-qx-series.pc, for pkg-config
host-guide.md                   how a host loads and drives the driver
CHANGELOG.md                    what each release changed
${host_lines}
The DLL brings none of these; the host must have them beside its program,
from the same Qt build and MinGW-w64 runtime the host itself uses:
${names}
A host built with another Qt major version or with MSVC cannot load this
DLL: Qt objects cross the library boundary, so host and driver must share one
QtCore built by one compiler family (host-guide.md, first section).
")

# The licence of each DLL the qx-host folder carries, and where its source
# comes from. A DLL without a row here stops the package: whatever the zip
# carries, its licence is recorded.
function(qx_dll_licence var name)
    if(name STREQUAL "QtCore4.dll")
        set(text "Qt ${QX_QT_VERSION}: GNU LGPL 2.1 or 3 with the Digia Qt LGPL Exception 1.1;
        source: Qt's own qt-everywhere-opensource-src-${QX_QT_VERSION} release")
    elseif(name STREQUAL "Qt5Core.dll")
        set(text "Qt ${QX_QT_VERSION}: GNU LGPL 3, or GNU GPL 2 or 3;
        source: Debian's qtbase-opensource-src ${QX_QT_VERSION}")
    elseif(name MATCHES "^lib(gcc_s_dw2-1|stdc\\+\\+-6)\\.dll$")
        set(text "GCC's runtime: GNU GPL 3 or later with the GCC Runtime Library Exception 3.1;
        source: Debian's gcc-mingw-w64")
    elseif(name STREQUAL "libwinpthread-1.dll")
        set(text "mingw-w64's winpthreads: Expat (MIT), parts BSD-3-Clause;
        source: Debian's mingw-w64")
    else()
        message(FATAL_ERROR "qx-host.exe needs ${name}, whose licence the package does not record: "
                            "add it to qx_dll_licence in cmake/QxWindowsPackageFiles.cmake")
    endif()
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

if(QX_HOST)
    qx_pe_dll_closure(host_needed "${QX_HOST}" "${QX_DLL_DIRS}" "${QX_OBJDUMP}")
    file(INSTALL ${host_needed} DESTINATION "${prefix}/qx-host")
    set(licences "
Third-party DLLs in qx-host/, with their licences and sources:
")
    foreach(dll IN LISTS host_needed)
        get_filename_component(name "${dll}" NAME)
        qx_dll_licence(licence "${name}")
        string(APPEND licences "    ${name}\n        ${licence}\n")
    endforeach()
    file(APPEND "${prefix}/README.txt" "${licences}")
endif()
file(APPEND "${prefix}/README.txt" "
Tovrena_QX_Series.dll links GCC's libstdc++ in, under GNU GPL 3 or later with
the GCC Runtime Library Exception 3.1, which allows it.
")
