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
qx-host/host-console.md         the console's manual: options, table, log, exit status
")
endif()

file(WRITE "${prefix}/README.txt" "Tovrena_QX_Series ${QX_VERSION} for 32-bit Windows
built against Qt ${QX_QT_VERSION} with MinGW-w64 i686 (posix threads, dwarf-2 exceptions)

bin/Tovrena_QX_Series.dll       the driver the host loads
lib/libTovrena_QX_Series.dll.a  its import library
include/Tovrena_QX_Series.h     the host interface: records, callback type, exports
lib/cmake/TovrenaQXSeries/      find_package(TovrenaQXSeries) for CMake projects
host-guide.md                   how a host loads and drives the driver
${host_lines}
The DLL brings none of these; the host must have them beside its program,
from the same Qt build and MinGW-w64 runtime the host itself uses:
${names}
A host built with another Qt major version or with MSVC cannot load this
DLL: Qt objects cross the library boundary, so host and driver must share one
QtCore built by one compiler family (host-guide.md, first section).
")

if(QX_HOST)
    qx_pe_dll_closure(host_needed "${QX_HOST}" "${QX_DLL_DIRS}" "${QX_OBJDUMP}")
    file(INSTALL ${host_needed} DESTINATION "${prefix}/qx-host")
endif()
