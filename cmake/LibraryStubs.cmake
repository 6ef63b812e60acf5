# Stubs for system libraries that only some features need: the engine and JUCE call the library's
# functions as usual, but link stubs of ours in their place, and the first call (or
# mivo::LibraryStubs::load) loads the library and binds every stub of it. A host that never uses the
# feature never maps the library, nor the libraries it brings (libGL alone brings eight).
#
# mivo_library_stubs(<target> <name> <soname> <purpose> [SYMBOLS <file>])
# Adds to <target> the stubs of the functions listed in cmake/stubs/<name>.symbols (or <file>; one
# per line, "function" or "function@version" for a versioned library such as ALSA), with the table
# `mivo_stubs_<name>` that the C++ side loads. <soname> is what dlopen is given (a path also works);
# <purpose> names the feature in error messages. A function missing from the list makes the link
# fail (the plug-in links with --no-undefined, as JUCE's plug-in targets do).
function(mivo_library_stubs target name soname purpose)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "SYMBOLS" "")
    set(list_file ${PROJECT_SOURCE_DIR}/cmake/stubs/${name}.symbols)
    if(arg_SYMBOLS)
        set(list_file ${arg_SYMBOLS})
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/stubs/${name}Stubs.cpp)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} entries REGEX "^[A-Za-z_]")

    set(names "")
    set(code "")
    set(index 0)

    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "@.*" "" function "${entry}")
        math(EXPR offset "${index} * 8")
        string(APPEND names "    \"${entry}\\0\"\n")
        string(APPEND code
            "    .p2align 4\n"
            "    .globl ${function}\n"
            "    .hidden ${function}\n"
            "    .type ${function}, @function\n"
            "${function}:\n"
            "    movq mivo_stub_slots_${name}+${offset}(%rip), %r11\n"
            "    testq %r11, %r11\n"
            "    jz 1f\n"
            "    jmp *%r11\n"
            "1:  movl $${index}, %r11d\n"
            "    leaq mivo_stubs_${name}(%rip), %r10\n"
            "    jmp mivo_library_stubs_bind\n"
            "    .size ${function}, .-${function}\n")
        math(EXPR index "${index} + 1")
    endforeach()

    file(RELATIVE_PATH list_name ${PROJECT_SOURCE_DIR} ${list_file})
    set(content "// Written by cmake/LibraryStubs.cmake from ${list_name}.
#include \"toolkit/LibraryStubTable.h\"

extern \"C\"
{
MIVO_STUB_HIDDEN void* mivo_stub_slots_${name}[${index}] = {};

MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_${name} = {
    \"${soname}\", \"${purpose}\",
${names}    , mivo_stub_slots_${name}, ${index}, 0 };
}

// Each stub jumps to its bound function, or binds the library first (with the stub's index in r11
// and its table in r10, registers no call passes arguments in).
asm(R\"(
    .text
${code}    .previous
)\");
")
    # Written only when it changes, so a configure run does not rebuild it.
    file(WRITE ${out}.new "${content}")
    file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
    file(REMOVE ${out}.new)
    target_sources(${target} PRIVATE ${out})
    set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    # The product's package recommends what its engine loads on first use.
    if(target STREQUAL "mivo_engine")
        set_property(GLOBAL APPEND PROPERTY MIVO_LAZY_LIBRARIES ${soname})
    endif()
endfunction()
