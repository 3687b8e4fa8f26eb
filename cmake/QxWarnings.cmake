# Strict warnings for the project's own targets.
function(qx_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
            -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
            -Wnull-dereference -Wdouble-promotion -Wformat=2)
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            # The host interface returns QString from extern "C" functions.
            target_compile_options(${target} PRIVATE -Wno-return-type-c-linkage)
        endif()
        if(QX_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
