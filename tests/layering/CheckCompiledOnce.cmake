# Fails unless TARGETS (comma-separated: the targets that compile the area
# table's source, as the configuration found them) is the area table's own
# library alone: the tools link it instead of compiling their own copy.
#   cmake -DTARGETS=... -P CheckCompiledOnce.cmake
if(NOT TARGETS STREQUAL "qx_area_table")
    message(FATAL_ERROR "registers/RegisterArea.cpp is compiled by ${TARGETS}, not by qx_area_table alone")
endif()
message(STATUS "the area table is compiled once, by qx_area_table")
