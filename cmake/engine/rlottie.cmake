# rlottie reads and renders the Lottie animations of script panels. Its headers only: the engine
# calls it through stubs that load it with the first animation (library_stubs.cmake).
pkg_check_modules(RLOTTIE REQUIRED rlottie)
if(RLOTTIE_INCLUDE_DIRS)
    target_include_directories(mivo_engine PUBLIC ${RLOTTIE_INCLUDE_DIRS})
endif()
