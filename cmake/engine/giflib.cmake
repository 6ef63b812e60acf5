# giflib decodes GIF images from outside: JUCE's own GIF decoder writes past its tables
# on crafted files, so it never sees them.
pkg_check_modules(GIFLIB REQUIRED IMPORTED_TARGET libgif)
target_link_libraries(mivo_engine PRIVATE PkgConfig::GIFLIB)
