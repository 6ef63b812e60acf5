# The product's editor in the test host: real windows, and the host, the bundle and the demo
# expansion's tools as for the integration tests.
include(${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/window_area.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/integration/extra.cmake)

# A second bundle of the product's module tree that runs the host-parameter test interface.
mivo_embedded_blocks(mivo_parameter_test_blocks ${CMAKE_CURRENT_BINARY_DIR}/generated/parameter_test
    INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/product_gui/ParameterInterface.js)
mivo_plugin(OrvandelLumivexParameterTest FORMATS VST3 BLOCKS mivo_parameter_test_blocks)
get_target_property(MIVO_PARAMETER_TEST_BUNDLE OrvandelLumivexParameterTest_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
add_dependencies(${target} OrvandelLumivexParameterTest_VST3)
target_compile_definitions(${target} PRIVATE
    MIVO_PARAMETER_TEST_BUNDLE_PATH="$<GENEX_EVAL:${MIVO_PARAMETER_TEST_BUNDLE}>")

# The stand-alone application, which its test starts on an X server of its own.
find_program(MIVO_XVFB Xvfb)
add_dependencies(${target} ${MIVO_PLUGIN_TARGET}_Standalone)
target_compile_definitions(${target} PRIVATE
    MIVO_STANDALONE_PATH="$<TARGET_FILE:${MIVO_PLUGIN_TARGET}_Standalone>"
    MIVO_XVFB_PATH="${MIVO_XVFB}")
