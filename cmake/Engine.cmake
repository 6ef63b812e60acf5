# The engine: one static library built from the folders of the layout.
set(MIVO_ENGINE_FOLDERS
    toolkit controller frontend modules dsp_network networks codec sampler
    pools presets scripting ui code_editor markdown)

set(MIVO_ENGINE_SOURCES "")
foreach(folder IN LISTS MIVO_ENGINE_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND MIVO_ENGINE_SOURCES ${folder_sources})
endforeach()
# The plug-in entry lives with the plug-in target, not in the engine.
list(FILTER MIVO_ENGINE_SOURCES EXCLUDE REGEX ".*/frontend/plugin/.*")

add_library(mivo_engine STATIC ${MIVO_ENGINE_SOURCES})
target_include_directories(mivo_engine PUBLIC
    ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/generated
    ${CONCURRENTQUEUE_INCLUDE_DIR}
    ${READERWRITERQUEUE_INCLUDE_DIR})
target_link_libraries(mivo_engine PUBLIC mivo_juce PkgConfig::ZSTD)
target_compile_options(mivo_engine PRIVATE -Wall -Wextra -Wno-unused-parameter)

include(${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cmake)
mivo_precompile_engine_headers(mivo_engine)
mivo_unity_batches(mivo_engine ${CMAKE_CURRENT_SOURCE_DIR} TOP_LEVEL BATCH_SIZE 12)

# Per-folder build additions (generated data, extra libraries) hook in here.
file(GLOB MIVO_ENGINE_CMAKE_PARTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/engine/*.cmake)
foreach(part IN LISTS MIVO_ENGINE_CMAKE_PARTS)
    include(${part})
endforeach()
