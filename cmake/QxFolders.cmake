# The driver's folders as libraries of their own, each linked only to the
# folders it may use, so that the build holds the layering:
#
#   registers/                          nothing of the project
#   modbus/, planning/, addressing/     registers/ and the public header
#   driver/                             all of the above
#
# Sources include project headers by folder ("registers/RegisterImage.h").
# The project root is on no include path: each target publishes an include
# root of its own in the build tree that holds only its own folder (a link
# to it), and sees no other roots than those of the targets it links. A file
# that includes a folder its target may not use then fails to compile.

# qx_include_root(target folder [FILES file...]): adds to `target`'s public
# include path a root in which `folder` (a path below the project's source
# folder) resolves; with FILES only those files of the folder do.
function(qx_include_root target folder)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(ARG_FILES)
        file(MAKE_DIRECTORY ${root}/${folder})
        foreach(file IN LISTS ARG_FILES)
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${file} ${root}/${folder}/${file} SYMBOLIC)
        endforeach()
    else()
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
    else()
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
    endif()
endfunction()

# The public header alone, for every part of the project and the tools.
add_library(qx_public_header INTERFACE)
target_include_directories(qx_public_header INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
target_link_libraries(qx_public_header INTERFACE ${QX_QT_CORE})

# What differs between the Qt majors the driver builds against
# (compat/QtCompat.h), for the folders that use it.
add_library(qx_qt_compat INTERFACE)
qx_include_root(qx_qt_compat compat)
target_link_libraries(qx_qt_compat INTERFACE ${QX_QT_CORE})

# qx_folder_library(name folder SOURCES ... [LINKS ...] [FILES ...]): the
# static library `name` of the driver folder `folder`, linked to the project
# targets LINKS (and to Qt Core); FILES limits its include root as in
# qx_include_root. The fuzz build makes an instrumented copy of each one
# from the properties recorded here.
set_property(GLOBAL PROPERTY QX_FOLDER_LIBRARIES "")
function(qx_folder_library name folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;FILES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    qx_include_root(${name} ${folder} FILES ${ARG_FILES})
    target_compile_definitions(${name} PUBLIC TOVRENA_QX_SERIES_BUILD PRIVATE QT_NO_CAST_FROM_ASCII)
    target_link_libraries(${name} PUBLIC ${QX_QT_CORE} ${ARG_LINKS})
    set_target_properties(${name} PROPERTIES QX_FOLDER_LINKS "${ARG_LINKS}")
    qx_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY QX_FOLDER_LIBRARIES ${name})
endfunction()

# qx_tool_library(name folder SOURCES ... [LINKS ...] [PRIVATE_LINKS ...]):
# the static library `name` of the tools' folder `folder`, with an include
# root of its own as a driver folder has, seeing only the roots of LINKS
# (public) and PRIVATE_LINKS. Qt comes only with a link that brings it.
function(qx_tool_library name folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    qx_include_root(${name} ${folder})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    qx_warnings(${name})
endfunction()
