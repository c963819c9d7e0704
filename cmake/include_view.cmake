# Each library sees its own headers and those of the libraries it links, and nothing else.
#
# Sources include headers by their path from the source root ("codec/decode/engine.h"). Instead
# of the source root itself, each library gets a directory of its own in the build tree that
# holds a symbolic link named after its folder (build/include/zk_decoder/codec/decode ->
# codec/decode/), added as the library's public include directory. A header of a layer above is
# then not on the include path of the code below it, and including it fails to compile.
#
#   zk_include_view(TARGET FOLDER)
#
# FOLDER is relative to the source root (frontend/platform); each library has a folder of its
# own.
function(zk_include_view target folder)
    set(view ${CMAKE_BINARY_DIR}/include/${target})
    set(source ${CMAKE_SOURCE_DIR}/${folder})
    set(link ${view}/${folder})
    # A directory of links to single headers, left by an earlier configuration, goes first
    # (never through a link into the sources).
    if(IS_DIRECTORY ${link} AND NOT IS_SYMLINK ${link})
        file(REMOVE_RECURSE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${view})
    else()
        target_include_directories(${target} PUBLIC ${view})
    endif()
endfunction()
