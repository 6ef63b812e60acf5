# Rubber Band does the time-stretching (streaming voices, the stretch player node) behind the engine's own
# stretch interface. Its headers only: the engine calls it through stubs that load it when a stretch
# engine is first made (library_stubs.cmake).
pkg_check_modules(RUBBERBAND REQUIRED rubberband)
if(RUBBERBAND_INCLUDE_DIRS)
    target_include_directories(mivo_engine PUBLIC ${RUBBERBAND_INCLUDE_DIRS})
endif()
