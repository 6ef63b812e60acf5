# The demo expansion's tools (tools/expansion/): a library that writes expansion packs from drum
# kits (through the product's SFZ importer and codec) and checks and draws renders, used by the
# demo tool mivo_demo, the tests and the benchmarks.
file(GLOB MIVO_EXPANSION_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/expansion/*.cpp)
list(FILTER MIVO_EXPANSION_TOOL_SOURCES EXCLUDE REGEX ".*/DemoTool\\.cpp$")
add_library(mivo_expansion_tools STATIC ${MIVO_EXPANSION_TOOL_SOURCES})
# Whole archive, as tests and benchmarks link the engine (module types register themselves in
# static initialisers, and the tools build the plug-in's module tree).
mivo_link_engine_and_gui(mivo_expansion_tools PUBLIC)
target_compile_options(mivo_expansion_tools PRIVATE -Wall -Wextra -Wno-unused-parameter)

add_executable(mivo_demo ${CMAKE_CURRENT_SOURCE_DIR}/tools/expansion/DemoTool.cpp)
target_link_libraries(mivo_demo PRIVATE mivo_expansion_tools)
target_compile_options(mivo_demo PRIVATE -Wall -Wextra -Wno-unused-parameter)
