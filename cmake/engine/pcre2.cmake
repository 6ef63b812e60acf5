# PCRE2 runs the engine's regular expressions: it keeps its backtracking state on
# the heap and honours match limits, so long texts cannot overflow the stack.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(mivo_engine PRIVATE PkgConfig::PCRE2)
target_compile_definitions(mivo_engine PRIVATE PCRE2_CODE_UNIT_WIDTH=8)
