# giflib decodes GIF images from outside: JUCE's own GIF decoder writes past its tables
# on crafted files, so it never sees them. Its headers only: the decoder calls it through stubs that
# load it with the first GIF (library_stubs.cmake).
pkg_check_modules(GIFLIB REQUIRED libgif)
if(GIFLIB_INCLUDE_DIRS)
    target_include_directories(mivo_engine PRIVATE ${GIFLIB_INCLUDE_DIRS})
    target_include_directories(mivo_gui PRIVATE ${GIFLIB_INCLUDE_DIRS})
endif()
