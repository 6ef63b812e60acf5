# Each function in a section of its own, so that the plug-in's link can put the code a host runs
# while it loads the module and creates the first instance next to each other (cmake/Plugin.cmake).
# Scattered, that code touches most of the module's 64 KB blocks and the kernel maps each whole.
# Each datum in a section of its own too, so that the link drops the vtables and tables nothing
# reaches: a unit's data otherwise stays whole when any of it is used, and the loader relocates
# every page of it at each load.
target_compile_options(mivo_engine PRIVATE -ffunction-sections -fdata-sections)
target_compile_options(mivo_gui PRIVATE -ffunction-sections -fdata-sections)
foreach(objects IN LISTS MIVO_JUCE_OBJECT_LIBRARIES)
    target_compile_options(${objects} PRIVATE -ffunction-sections -fdata-sections)
endforeach()
