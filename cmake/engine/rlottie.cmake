# rlottie reads and renders the Lottie animations of script panels.
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
target_link_libraries(mivo_engine PUBLIC PkgConfig::RLOTTIE)
