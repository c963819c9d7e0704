# Makes a manual page (roff, man(7)) from a page source and, where the source asks for it, from
# what the program itself prints, so that the page and the command-line help say the same.
#
#   cmake -DSOURCE=zkarc.1.in -DOUTPUT=zkarc.1 -DTITLE=ZKARC -DSECTION=1 -DVERSION="zkarc 1.1.0"
#         [-DPROGRAM=path/to/zkarc] -P manual_page.cmake
#
# The page source is plain text:
#   # HEADING              a section (.SH); ## Heading: a subsection (.SS)
#   an empty line          a new paragraph
#   - text                 a bullet item
#   term :: text           a tagged paragraph: the term in bold, the text indented below it
#     text                 (two spaces) more text of the item or tagged paragraph above
#       text               (four spaces) a line shown as it is, in a block of such lines
#   `words`                bold words within any text
#   @help PROGRAM-ARGS@    the program's help (CLI11's layout), run with those arguments: its
#                          commands become subsections and its options tagged paragraphs
#   @output PROGRAM-ARGS@  what the program prints, shown as it is
#   @footer PROGRAM-ARGS@  the last paragraph of what the program prints: its lines filled, an
#                          item ("  - ") with the lines indented below it as a bullet item
# Every other character stands for itself: backslashes and hyphens are escaped for roff.

foreach(variable SOURCE OUTPUT TITLE SECTION VERSION)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "manual_page.cmake: ${variable} is not set")
    endif()
endforeach()

# A backslash, while text is held as a CMake list (where a backslash would escape the ';' that
# ends its line).
string(ASCII 1 zk_backslash)

# Text as roff shows it literally: backslashes, hyphens, a leading dot or quote; `bold`.
function(zk_roff_text text out)
    string(REPLACE "${zk_backslash}" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fR" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of a text, empty ones kept (CMake lists would drop them and split at ';').
function(zk_lines text out)
    string(REPLACE "\\" "${zk_backslash}" text "${text}")
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Runs the program with the arguments (a space-separated string) and answers its output.
function(zk_program_output arguments out)
    if(NOT DEFINED PROGRAM)
        message(FATAL_ERROR "manual_page.cmake: ${SOURCE} runs the program, but PROGRAM is not set")
    endif()
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    execute_process(COMMAND ${PROGRAM} ${arguments} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "manual_page.cmake: ${PROGRAM} ${arguments} failed: ${status}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A tagged paragraph: the term in bold and the text below it.
function(zk_tagged term text out)
    zk_roff_text("${term}" term)
    zk_roff_text("${text}" text)
    set(${out} ".TP\n\\fB${term}\\fR\n${text}\n" PARENT_SCOPE)
endfunction()

# CLI11's help: a description line, "Usage:", "Options:" and "Subcommands:" headings at the
# margin, each command's name at the margin with its description and its "Positionals:" and
# "Options:" indented by two, entries with their text after a gap of two spaces or more (or on
# the next line, indented deeper), and the footer's paragraphs and tables.
function(zk_help_to_roff text out)
    zk_lines("${text}" lines)
    set(roff "")
    set(pending "")  # an entry whose text is on the next line
    set(first TRUE)
    foreach(line IN LISTS lines)
        if(first)
            set(first FALSE)  # the description: the page's NAME says it
            continue()
        endif()
        if(pending AND line MATCHES "^      +([^ ].*)$")
            zk_tagged("${pending}" "${CMAKE_MATCH_1}" entry)
            string(APPEND roff "${entry}")
            set(pending "")
            continue()
        endif()
        set(pending "")
        if(line MATCHES "^Usage:" OR line MATCHES "^ *(Positionals|Options):$" OR
           line MATCHES "^Subcommands:$")
            if(line STREQUAL "Options:")
                string(APPEND roff ".SS \"Options of zkarc itself\"\n")
            endif()
            continue()
        endif()
        if(line STREQUAL "")
            string(APPEND roff ".PP\n")
        elseif(line MATCHES "^([a-z]+(, [a-z]+)*)$")
            string(APPEND roff ".SS \"${CMAKE_MATCH_1}\"\n")
        elseif(line MATCHES "^(.*[^:]):$")
            zk_roff_text("${CMAKE_MATCH_1}" heading)
            string(APPEND roff ".SS \"${heading}\"\n")
        elseif(line MATCHES "^ +([^ ]|[^ ].*[^ ])  +([^ ].*)$")
            zk_tagged("${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" entry)
            string(APPEND roff "${entry}")
        elseif(line MATCHES "^    +([^ ].*)$")
            set(pending "${CMAKE_MATCH_1}")
        else()
            string(STRIP "${line}" line)
            zk_roff_text("${line}" line)
            string(APPEND roff "${line}\n")
        endif()
    endforeach()
    set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# A paragraph of the program's: its lines filled, "  - " items with the lines indented below
# them as bullet items.
function(zk_paragraph_to_roff text out)
    zk_lines("${text}" lines)
    set(roff ".PP\n")
    set(in_item FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^  - (.*)$")
            set(line "${CMAKE_MATCH_1}")
            string(APPEND roff ".IP \\(bu 2\n")
            set(in_item TRUE)
        elseif(in_item AND NOT line MATCHES "^ ")
            string(APPEND roff ".PP\n")
            set(in_item FALSE)
        endif()
        string(STRIP "${line}" line)
        zk_roff_text("${line}" line)
        string(APPEND roff "${line}\n")
    endforeach()
    set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# Lines shown as they are, in an indented block.
function(zk_block text out)
    zk_lines("${text}" lines)
    set(roff ".PP\n.RS 4\n.nf\n")
    foreach(line IN LISTS lines)
        zk_roff_text("${line}" line)
        string(APPEND roff "${line}\n")
    endforeach()
    string(APPEND roff ".fi\n.RE\n")
    set(${out} "${roff}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" source)
zk_lines("${source}" lines)
string(TIMESTAMP date "%Y-%m-%d" UTC)
set(roff ".\\\" Made by cmake/manual_page.cmake from ${SOURCE}\n")
string(APPEND roff ".TH ${TITLE} ${SECTION} ${date} \"${VERSION}\"\n")
set(in_block FALSE)
foreach(line IN LISTS lines)
    if(in_block AND NOT line MATCHES "^    ")
        string(APPEND roff ".fi\n.RE\n")
        set(in_block FALSE)
    endif()
    if(line MATCHES "^## (.*)$")
        zk_roff_text("${CMAKE_MATCH_1}" heading)
        string(APPEND roff ".SS \"${heading}\"\n")
    elseif(line MATCHES "^# (.*)$")
        string(APPEND roff ".SH \"${CMAKE_MATCH_1}\"\n")
    elseif(line MATCHES "^@help (.*)@$")
        zk_program_output("${CMAKE_MATCH_1}" help)
        zk_help_to_roff("${help}" help)
        string(APPEND roff "${help}")
    elseif(line MATCHES "^@output (.*)@$")
        zk_program_output("${CMAKE_MATCH_1}" output)
        string(STRIP "${output}" output)
        zk_block("${output}" output)
        string(APPEND roff "${output}")
    elseif(line MATCHES "^@footer (.*)@$")
        zk_program_output("${CMAKE_MATCH_1}" output)
        string(STRIP "${output}" output)
        string(FIND "${output}" "\n\n" at REVERSE)
        if(at GREATER -1)
            math(EXPR at "${at} + 2")
            string(SUBSTRING "${output}" ${at} -1 output)
        endif()
        zk_paragraph_to_roff("${output}" output)
        string(APPEND roff "${output}")
    elseif(line STREQUAL "")
        string(APPEND roff ".PP\n")
    elseif(line MATCHES "^- (.*)$")
        zk_roff_text("${CMAKE_MATCH_1}" item)
        string(APPEND roff ".IP \\(bu 2\n${item}\n")
    elseif(line MATCHES "^(.+) :: (.*)$")
        zk_tagged("${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" entry)
        string(APPEND roff "${entry}")
    elseif(line MATCHES "^  ([^ ].*)$")
        zk_roff_text("${CMAKE_MATCH_1}" text)
        string(APPEND roff "${text}\n")
    elseif(line MATCHES "^    (.*)$")
        if(NOT in_block)
            string(APPEND roff ".PP\n.RS 4\n.nf\n")
            set(in_block TRUE)
        endif()
        zk_roff_text("${CMAKE_MATCH_1}" text)
        string(APPEND roff "${text}\n")
    else()
        zk_roff_text("${line}" text)
        string(APPEND roff "${text}\n")
    endif()
endforeach()
if(in_block)
    string(APPEND roff ".fi\n.RE\n")
endif()
# Paragraph breaks that follow a heading or another break say nothing.
string(REGEX REPLACE "(\\.S[HS] [^\n]*\n)(\\.PP\n)+" "\\1" roff "${roff}")
string(REGEX REPLACE "(\\.PP\n)+" ".PP\n" roff "${roff}")
file(WRITE "${OUTPUT}" "${roff}")
