# PCRE2 runs the engine's regular expressions: it keeps its backtracking state on
# the heap and honours match limits, so long texts cannot overflow the stack. Its headers only: the
# engine calls it through stubs that load it with the first pattern (library_stubs.cmake).
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# Both libraries compile with it: the interface shares the engine's precompiled header.
foreach(library mivo_engine mivo_gui)
    if(PCRE2_INCLUDE_DIRS)
        target_include_directories(${library} PRIVATE ${PCRE2_INCLUDE_DIRS})
    endif()
    target_compile_definitions(${library} PRIVATE PCRE2_CODE_UNIT_WIDTH=8)
endforeach()
