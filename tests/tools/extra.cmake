# The demo expansion's tools are a library of their own beside the engine.
target_link_libraries(${target} PRIVATE mivo_expansion_tools)
