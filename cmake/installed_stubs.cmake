# After the update program's stubs are installed (frontend/CMakeLists.txt): the POSIX stub loses
# its debug information (objcopy --strip-debug on the installed copy, as packaging tools do; the
# payload section that zkarc sfx adds later is none of it), and the Windows stubs that were not
# built beside this build are named, with the way to build them, so that a missing
# tamupd-win64.exe is no surprise at zkarc sfx time.
if(WIN32)
    return()
endif()
set(zk_stub_strip ${CMAKE_OBJCOPY})
if(NOT zk_stub_strip)
    set(zk_stub_strip objcopy)
endif()
install(CODE "
    set(stub \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/zkarc/tamupd\")
    execute_process(COMMAND \"${zk_stub_strip}\" --strip-debug \"\${stub}\" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"cannot take the debug information out of \${stub}\")
    endif()
    message(STATUS \"Stripped of debug information: \${stub}\")")
foreach(dir ${ZK_WINDOWS_STUB_DIRS})
    get_filename_component(build ${dir} NAME)
    string(REPLACE "build-" "" build ${build})
    install(CODE "
        if(NOT EXISTS \"${dir}/frontend/tamupd_stub.exe\")
            message(STATUS \"Not installed: tamupd-${build}.exe, the ${build} stub for zkarc sfx: \"
                           \"it is not built (cmake --preset ${build} && cmake --build --preset \"
                           \"${build}, then install again)\")
        endif()")
endforeach()
