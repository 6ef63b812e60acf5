# FreeType checks custom font data before JUCE's Linux typeface code sees it: JUCE
# dereferences the face of data that FreeType could not open.
pkg_check_modules(FREETYPE2 REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(mivo_engine PRIVATE PkgConfig::FREETYPE2)
