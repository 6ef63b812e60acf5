# The demo expansion's tools are a library of their own beside the engine.
target_link_libraries(${target} PRIVATE mivo_expansion_tools)
# The demo tool's command line is tested on the built tool itself.
add_dependencies(${target} mivo_demo)
target_compile_definitions(${target} PRIVATE MIVO_DEMO_PATH="$<TARGET_FILE:mivo_demo>")
