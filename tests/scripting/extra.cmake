# The external DSP libraries the script DSP tests load: one complete, one without "initialise".
foreach(variant IN ITEMS full noinit)
    set(library mivo_test_dsp_library_${variant})
    add_library(${library} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/common/DspTestLibrary.cpp)
    target_include_directories(${library} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(${library} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    if(variant STREQUAL "noinit")
        target_compile_definitions(${library} PRIVATE MIVO_NO_INITIALISE=1)
    endif()
    add_dependencies(${target} ${library})
endforeach()
target_compile_definitions(${target} PRIVATE
    MIVO_TEST_DSP_LIBRARY="$<TARGET_FILE:mivo_test_dsp_library_full>"
    MIVO_TEST_DSP_LIBRARY_WITHOUT_INITIALISE="$<TARGET_FILE:mivo_test_dsp_library_noinit>")
