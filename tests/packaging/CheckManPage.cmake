# A man page against its program's --help, whatever the column layout of
# either: every option that --help lists is an entry of the page's option
# list and no entry names an option --help lacks, and the page holds every
# word of --help in the same order.
#   cmake -DPROGRAM=... -DPAGE=tool.1 -P CheckManPage.cmake

cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${rc}): ${err}")
endif()
file(READ ${PAGE} page)

# option_names(VAR HEAD): the option names in the head of an option line
# ("-h, --help", "--port <DEV>", "-p,--port TEXT").
function(option_names var head)
    string(REGEX MATCHALL "(^|[ ,[])--?[A-Za-z0-9][A-Za-z0-9-]*" found "${head}")
    list(TRANSFORM found REPLACE "^[ ,[]" "")
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# lines_of(VAR TEXT): TEXT's lines as a list.
function(lines_of var text)
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The options of --help: lines that start, indented, with a dash; the head
# of the line ends at the first run of two spaces.
set(help_options "")
lines_of(help_lines "${help}")
foreach(line IN LISTS help_lines)
    if(line MATCHES "^[ \t]+(-[^ \t].*)$")
        string(REGEX REPLACE "(  |\t).*" "" head "${CMAKE_MATCH_1}")
        option_names(names "${head}")
        list(APPEND help_options ${names})
    endif()
endforeach()
if(NOT help_options)
    message(FATAL_ERROR "${PROGRAM} --help lists no options:\n${help}")
endif()

# The page's text without the roff: escapes undone, requests dropped but
# for their arguments.
set(text "${page}")
string(REGEX REPLACE "\\\\f[BIRP]|\\\\f\\([A-Z][A-Z]|\\\\[,/&]" "" text "${text}")
string(REPLACE "\\-" "-" text "${text}")
string(REPLACE "\\(aq" "'" text "${text}")
string(REPLACE "\\(dq" "\"" text "${text}")
string(REPLACE "\\e" "\\" text "${text}")
lines_of(page_lines "${text}")
set(page_options "")
set(page_words "")
set(item_next FALSE)
foreach(line IN LISTS page_lines)
    if(line MATCHES "^\\.\\\\\"")
        continue()
    endif()
    if(item_next)
        # The line after .TP is an entry's head. Only a head that starts
        # with an option is an option's entry: the include file's examples
        # and files are entries too.
        string(REGEX REPLACE "^\\.[A-Za-z]+ " "" head "${line}")
        if(head MATCHES "^-")
            option_names(names "${head}")
            list(APPEND page_options ${names})
        endif()
        set(item_next FALSE)
    endif()
    if(line MATCHES "^\\.TP")
        set(item_next TRUE)
    elseif(line MATCHES "^\\.IP +\"?(-.*)")
        option_names(names "${CMAKE_MATCH_1}")
        list(APPEND page_options ${names})
    endif()
    string(REGEX REPLACE "^\\.[A-Za-z]+ ?" "" line "${line}")
    string(APPEND page_words " ${line}")
endforeach()
string(REPLACE "\"" "" page_words "${page_words}")

set(faults "")
foreach(option IN LISTS help_options)
    if(NOT option IN_LIST page_options)
        string(APPEND faults "\n  ${option} is in --help but no entry of the page")
    endif()
endforeach()
foreach(option IN LISTS page_options)
    if(NOT option IN_LIST help_options)
        string(APPEND faults "\n  the page has an entry for ${option}, which --help lacks")
    endif()
endforeach()

# Every word of --help, in order; help2man turns the usage line into the
# synopsis without its "Usage:", and a heading on a line of its own
# ("Options:") into a section title in capitals ("OPTIONS").
set(help_text "")
foreach(line IN LISTS help_lines)
    if(line MATCHES "^([A-Za-z][A-Za-z ]*):$")
        string(TOUPPER "${CMAKE_MATCH_1}" line)
    endif()
    string(APPEND help_text " ${line}")
endforeach()
string(REGEX REPLACE "[ \t\n]+" ";" help_words "${help_text}")
list(REMOVE_ITEM help_words "" "Usage:")
string(REGEX REPLACE "[ \t\n]+" " " rest "${page_words}")
foreach(word IN LISTS help_words)
    string(FIND "${rest}" "${word}" at)
    if(at LESS 0)
        string(APPEND faults "\n  the page lacks, in --help's order, the word '${word}'")
        break()
    endif()
    string(LENGTH "${word}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()

if(faults)
    message(FATAL_ERROR "${PAGE} does not match ${PROGRAM} --help:${faults}")
endif()
list(LENGTH help_options count)
message(STATUS "${PAGE}: the ${count} option names and every word of --help")
