# Each library sees its own headers and those of the libraries it links, and nothing else.
#
# Sources include headers by their path from the source root ("codec/engine.h"). Instead of the
# source root itself, each library gets a directory of its own in the build tree that holds a
# symbolic link named after its folder (build/include/zk_codec/codec -> codec/), added as the
# library's public include directory. A header of a layer above is then not on the include path
# of the code below it, and including it fails to compile.
#
#   zk_include_view(TARGET FOLDER [HEADERS header...])
#
# FOLDER is relative to the source root (frontend/platform). With HEADERS, the view holds links
# to just these headers of the folder: for a library that shares its folder with a layer above.
function(zk_include_view target folder)
    cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
    set(view ${CMAKE_BINARY_DIR}/include/${target})
    set(source ${CMAKE_SOURCE_DIR}/${folder})
    set(link ${view}/${folder})
    # What an earlier configuration left of another kind goes first (never through a link into
    # the sources).
    if(IS_SYMLINK ${link} AND ARG_HEADERS)
        file(REMOVE ${link})
    elseif(IS_DIRECTORY ${link} AND NOT IS_SYMLINK ${link})
        file(REMOVE_RECURSE ${link})
    endif()
    if(ARG_HEADERS)
        file(MAKE_DIRECTORY ${link})
        foreach(header ${ARG_HEADERS})
            if(NOT EXISTS ${source}/${header})
                message(FATAL_ERROR "zk_include_view(${target}): ${folder}/${header} does not exist")
            endif()
            file(CREATE_LINK ${source}/${header} ${link}/${header} SYMBOLIC)
        endforeach()
    else()
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${source} ${link} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${view})
    else()
        target_include_directories(${target} PUBLIC ${view})
    endif()
endfunction()
