# Installs the development files of BUILD_DIR (what the -dev package or the
# Windows zip holds) into WORK_DIR and checks that every file the installed
# host guide names is there: the files it quotes, the files it links to, and
# every source path it mentions. A name resolves beside the guide, in the
# installed header folder or under the prefix; a bare file name anywhere in
# the installed files.
include(${CMAKE_CURRENT_LIST_DIR}/../install/Step.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --component development --prefix ${prefix})

file(GLOB_RECURSE guides ${prefix}/*host-guide.md)
list(LENGTH guides found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "the development files hold ${found} host guides, not one: install docs/host-guide.md "
                        "with the development component")
endif()
get_filename_component(guide_dir "${guides}" DIRECTORY)
file(READ "${guides}" guide)

set(names "")
string(REGEX MATCHALL "<!-- file: [^ ]+ -->" quoted "${guide}")
foreach(marker IN LISTS quoted)
    string(REGEX REPLACE "<!-- file: ([^ ]+) -->" "\\1" name "${marker}")
    list(APPEND names "${name}")
endforeach()
string(REGEX MATCHALL "\\]\\([^)#:]+\\)" links "${guide}")
foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\]\\((.*)\\)$" "\\1" name "${link}")
    list(APPEND names "${name}")
endforeach()
# Paths with a folder, and source file names, wherever they stand.
string(REGEX MATCHALL "[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)+/?|[A-Za-z0-9_-]+\\.(h|cpp|md|cmake)[^A-Za-z0-9_.]" paths
       "${guide}")
foreach(path IN LISTS paths)
    string(REGEX REPLACE "[^A-Za-z0-9_./-]$" "" path "${path}")
    list(APPEND names "${path}")
endforeach()
list(REMOVE_DUPLICATES names)

set(missing "")
foreach(name IN LISTS names)
    # Not files: addresses of the system's own, commands' arguments.
    if(name MATCHES "^(usr|dev|bin|lib)/" OR name MATCHES "^[0-9]")
        continue()
    endif()
    if(EXISTS "${guide_dir}/${name}" OR EXISTS "${prefix}/${name}" OR EXISTS "${prefix}/include/${name}")
        continue()
    endif()
    # A bare file name, as an #include of a quoted file names its neighbour.
    set(anywhere "")
    if(NOT name MATCHES "/")
        file(GLOB_RECURSE anywhere "${prefix}/*/${name}")
    endif()
    if(NOT anywhere)
        list(APPEND missing "${name}")
    endif()
endforeach()
if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    message(FATAL_ERROR "the host guide names files the development files do not hold: ${missing}; "
                        "install them with the development component, or name no such file in docs/host-guide.md")
endif()
list(LENGTH names checked)
message(STATUS "${checked} names in the installed host guide, each installed beside it")
