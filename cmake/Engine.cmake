# The engine and its interface: two static libraries built from the folders of the layout.
# mivo_engine is what plays (the controller, the module tree, the sampler, the node graph, the
# interpreter and its objects, the documentation's parser and database); mivo_gui is what draws
# (widgets, tiles, dialogs, editors, the script and graph views, the documentation browser) and the
# plug-in's processor and editor. Which folder goes where is written in cmake/Layers.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(MIVO_ENGINE_SOURCES "")
set(MIVO_GUI_SOURCES "")
foreach(folder IN LISTS MIVO_ENGINE_FOLDERS MIVO_GUI_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS folder_sources)
        if(source MATCHES "^frontend/plugin/")
            # The plug-in entry lives with the plug-in target.
            continue()
        elseif(folder IN_LIST MIVO_GUI_FOLDERS OR source MATCHES "${MIVO_GUI_SUBFOLDERS}")
            list(APPEND MIVO_GUI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        else()
            list(APPEND MIVO_ENGINE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        endif()
    endforeach()
endforeach()

add_library(mivo_engine STATIC ${MIVO_ENGINE_SOURCES})
target_include_directories(mivo_engine PUBLIC
    ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/generated
    ${CONCURRENTQUEUE_INCLUDE_DIR}
    ${READERWRITERQUEUE_INCLUDE_DIR})
target_link_libraries(mivo_engine PUBLIC mivo_juce PkgConfig::ZSTD)
target_compile_options(mivo_engine PRIVATE -Wall -Wextra -Wno-unused-parameter)
# An include that breaks the layer order stops the build before the engine compiles.
mivo_check_layers_before(mivo_engine ${CMAKE_CURRENT_SOURCE_DIR})

add_library(mivo_gui STATIC ${MIVO_GUI_SOURCES})
target_link_libraries(mivo_gui PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,mivo_engine>" mivo_juce_gui)
target_compile_options(mivo_gui PRIVATE -Wall -Wextra -Wno-unused-parameter)

include(${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cmake)
mivo_precompile_engine_headers(mivo_engine)
mivo_precompile_engine_headers(mivo_gui ${MIVO_PCH_JUCE_GUI_HEADERS})
mivo_unity_batches(mivo_engine ${CMAKE_CURRENT_SOURCE_DIR} TOP_LEVEL BATCH_SIZE 12)
mivo_unity_batches(mivo_gui ${CMAKE_CURRENT_SOURCE_DIR} TOP_LEVEL BATCH_SIZE 12)

# Links both libraries whole (their objects register factories, typefaces and self-tests in static
# initialisers).
function(mivo_link_engine_and_gui target scope)
    target_link_libraries(${target} ${scope}
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,mivo_gui>" "$<LINK_LIBRARY:WHOLE_ARCHIVE,mivo_engine>")
endfunction()

# Per-folder build additions (generated data, extra libraries) hook in here.
file(GLOB MIVO_ENGINE_CMAKE_PARTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/engine/*.cmake)
foreach(part IN LISTS MIVO_ENGINE_CMAKE_PARTS)
    include(${part})
endforeach()
