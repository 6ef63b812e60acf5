# Small project libraries for the library factory's tests: a complete one, one without an entry
# point and one of another interface version, built next to the test executable.
foreach(variant complete missing_entry wrong_version)
    add_library(mivo_test_project_${variant} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/dsp_network/core/ProjectLibraryFixture.c)
    target_include_directories(mivo_test_project_${variant} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(mivo_test_project_${variant} PROPERTIES PREFIX "" OUTPUT_NAME "project_${variant}"
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/project_libraries)
    add_dependencies(${target} mivo_test_project_${variant})
endforeach()
target_compile_definitions(mivo_test_project_missing_entry PRIVATE MIVO_FIXTURE_WITHOUT_HOOK=1)
target_compile_definitions(mivo_test_project_wrong_version PRIVATE MIVO_FIXTURE_VERSION=7)
target_compile_definitions(${target} PRIVATE MIVO_TEST_PROJECT_LIBRARIES="${CMAKE_CURRENT_BINARY_DIR}/project_libraries")
