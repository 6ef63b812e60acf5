# Rubber Band does the time-stretching of the streaming voices behind the engine's own stretch interface.
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
target_link_libraries(mivo_engine PUBLIC PkgConfig::RUBBERBAND)
