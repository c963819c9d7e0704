# zk_add_test_folders(): adds every folder beside the calling CMakeLists.txt, in name order. Each
# folder holds the tests of one part (or what they share) with a CMakeLists.txt of its own; a
# folder without one stops the configuration rather than leaving its tests out without a word.
function(zk_add_test_folders)
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(entry ${entries})
        if(NOT IS_DIRECTORY ${entry})
            continue()
        endif()
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${entry})
        if(NOT EXISTS ${entry}/CMakeLists.txt)
            message(FATAL_ERROR "${folder} has no CMakeLists.txt: its tests would not be built. "
                                "Add one that adds them, or move the folder's files elsewhere.")
        endif()
        add_subdirectory(${entry})
    endforeach()
endfunction()
