# The integration tests run the test host on the freshly built plug-in bundle: both must be
# built before the tests.
add_dependencies(${target} mivo_vst3host ${MIVO_PLUGIN_TARGET}_VST3)
target_compile_definitions(${target} PRIVATE
    MIVO_VST3HOST_PATH="$<TARGET_FILE:mivo_vst3host>"
    MIVO_PLUGIN_BUNDLE_PATH="$<GENEX_EVAL:${MIVO_PLUGIN_BUNDLE}>")
# The libraries the engine loads on first use, which the module must not need.
get_property(mivo_lazy_libraries GLOBAL PROPERTY MIVO_LAZY_LIBRARIES)
list(JOIN mivo_lazy_libraries "," mivo_lazy_libraries)
target_compile_definitions(${target} PRIVATE MIVO_LAZY_LIBRARIES="${mivo_lazy_libraries}")
# The demo expansion's tools build the packs the plug-in plays.
target_link_libraries(${target} PRIVATE mivo_expansion_tools)
# The install tests install the built bundle and Standalone and build the Debian package.
add_dependencies(${target} ${MIVO_PLUGIN_TARGET}_Standalone)
target_compile_definitions(${target} PRIVATE
    MIVO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    MIVO_CMAKE_COMMAND="${CMAKE_COMMAND}"
    MIVO_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
# Without a display of its own the host would reach for display 0, where another area's X server
# may stand and go away under it: the headless host runs get a name that no server has.
if(NOT MIVO_TEST_LAUNCHER)
    list(APPEND MIVO_TEST_ENVIRONMENT "DISPLAY=:none")
endif()
# The SDK host drives the bundle through the VST3 interfaces alone.
add_dependencies(${target} mivo_sdkhost)
target_compile_definitions(${target} PRIVATE MIVO_SDKHOST_PATH="$<TARGET_FILE:mivo_sdkhost>")
