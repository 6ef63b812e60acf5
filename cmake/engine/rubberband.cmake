# Rubber Band does the time-stretching (streaming voices, the stretch player node) behind the engine's own stretch interface.
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
target_link_libraries(mivo_engine PUBLIC PkgConfig::RUBBERBAND)
