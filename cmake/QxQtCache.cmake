# qx_cached_qt_dir(OUT PATTERN): the newest Qt install that scripts/build-qt4
# or scripts/build-qt-mingw made in a folder named like PATTERN (a glob) under
# ${XDG_CACHE_HOME:-~/.cache}/qx, or empty when there is none. The toolchain
# files read it too, so it sets nothing but OUT.
function(qx_cached_qt_dir out pattern)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(cache "$ENV{XDG_CACHE_HOME}/qx")
    else()
        set(cache "$ENV{HOME}/.cache/qx")
    endif()
    file(GLOB stamps "${cache}/${pattern}/.qx-built")
    set(dir "")
    if(stamps)
        list(SORT stamps COMPARE NATURAL ORDER DESCENDING)
        list(GET stamps 0 stamp)
        get_filename_component(dir "${stamp}" DIRECTORY)
    endif()
    set(${out} "${dir}" PARENT_SCOPE)
endfunction()
