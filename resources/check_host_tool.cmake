# cmake -DZK_TOOL=PATH -P check_host_tool.cmake: fails with a clear message when the native
# tool that the Win32 build runs on the build machine has not been built.
if(NOT EXISTS "${ZK_TOOL}")
    message(FATAL_ERROR "${ZK_TOOL} is missing: the Win32 build packs its archive with the "
                        "native build's tools. Run 'cmake --preset default && cmake --build "
                        "--preset default' first (ZK_HOST_TOOLS names their directory).")
endif()
