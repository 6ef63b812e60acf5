# The product: the VST3 bundle and JUCE's Standalone wrapper, both from the engine and interface
# libraries.
#
# The JUCE modules are already compiled into mivo_juce and mivo_juce_gui; this target compiles
# only the plug-in client (the shared-code utilities and each format's wrapper) plus the plug-in
# entry in frontend/plugin/. The identity below must match controller/ProductInfo.h
# (checked at compile time by the entry).
set(MIVO_PRODUCT_NAME "Orvandel Lumivex")
set(MIVO_PRODUCT_VERSION 1.0.0)
set(MIVO_PLUGIN_TARGET OrvandelLumivex)
set(MIVO_PLUGIN_IDENTIFIERS ${PROJECT_SOURCE_DIR}/cmake/plugin-identifiers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MIVO_PLUGIN_IDENTIFIERS})
file(SHA1 ${MIVO_PLUGIN_IDENTIFIERS} MIVO_PLUGIN_IDENTIFIERS_HASH)

# The module's linker script: GNU ld's own for a shared object with the options below, with the
# sections of the functions in cmake/plugin-startup.order first in .text, in the list's order.
set(MIVO_STARTUP_SECTIONS ${CMAKE_CURRENT_BINARY_DIR}/generated/plugin-startup-sections.ld)
set(MIVO_STARTUP_LINKER_SCRIPT "")
find_program(MIVO_LD_BFD ld.bfd)
if(MIVO_LD_BFD AND NOT MIVO_FUZZ)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin-startup.order)
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/plugin-startup.order mivo_startup_functions REGEX "^[A-Za-z_.]")
    list(TRANSFORM mivo_startup_functions REPLACE "^(.+)$" "    *(.text.\\1)")
    list(JOIN mivo_startup_functions "\n" mivo_startup_text)
    file(WRITE ${MIVO_STARTUP_SECTIONS}.new "${mivo_startup_text}\n")
    file(COPY_FILE ${MIVO_STARTUP_SECTIONS}.new ${MIVO_STARTUP_SECTIONS} ONLY_IF_DIFFERENT)
    file(REMOVE ${MIVO_STARTUP_SECTIONS}.new)

    execute_process(COMMAND ${MIVO_LD_BFD} --verbose -shared -z relro -z separate-code -z combreloc
            -z pack-relative-relocs
        OUTPUT_VARIABLE mivo_ld_verbose ERROR_QUIET RESULT_VARIABLE mivo_ld_result)
    string(FIND "${mivo_ld_verbose}" "==================================================" mivo_script_start)
    string(FIND "${mivo_ld_verbose}" "==================================================" mivo_script_end REVERSE)
    if(mivo_ld_result EQUAL 0 AND mivo_script_start GREATER_EQUAL 0 AND mivo_script_end GREATER mivo_script_start)
        math(EXPR mivo_script_start "${mivo_script_start} + 50")
        math(EXPR mivo_script_length "${mivo_script_end} - ${mivo_script_start}")
        string(SUBSTRING "${mivo_ld_verbose}" ${mivo_script_start} ${mivo_script_length} mivo_ld_script)
        set(mivo_text_start "    *(.text.unlikely .text.*_unlikely .text.unlikely.*)")
        string(FIND "${mivo_ld_script}" "${mivo_text_start}" mivo_text_at)
        if(mivo_text_at GREATER 0)
            string(REPLACE "${mivo_text_start}" "    INCLUDE \"${MIVO_STARTUP_SECTIONS}\"\n${mivo_text_start}"
                mivo_ld_script "${mivo_ld_script}")
            set(MIVO_STARTUP_LINKER_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/generated/plugin.ld)
            file(WRITE ${MIVO_STARTUP_LINKER_SCRIPT}.new "${mivo_ld_script}")
            file(COPY_FILE ${MIVO_STARTUP_LINKER_SCRIPT}.new ${MIVO_STARTUP_LINKER_SCRIPT} ONLY_IF_DIFFERENT)
            file(REMOVE ${MIVO_STARTUP_LINKER_SCRIPT}.new)
        endif()
    endif()
endif()

# mivo_plugin(<target> FORMATS <formats> [BLOCKS <library>])
# A module of the product from the engine; BLOCKS names the embedded data it carries in place of
# the product's own (the tests' bundles run other interface scripts on the product's tree).
function(mivo_plugin target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BLOCKS" "FORMATS")
    juce_add_plugin(${target}
        PRODUCT_NAME "${MIVO_PRODUCT_NAME}"
        COMPANY_NAME "Orvandel"
        COMPANY_WEBSITE "https://www.orvandel.com"
        BUNDLE_ID "com.orvandel.lumivex"
        DESCRIPTION "Sample-based instrument"
        VERSION ${MIVO_PRODUCT_VERSION}
        PLUGIN_MANUFACTURER_CODE Orvn
        PLUGIN_CODE Lmvx
        FORMATS ${arg_FORMATS}
        IS_SYNTH TRUE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES Instrument Synth
        COPY_PLUGIN_AFTER_BUILD FALSE)

    file(GLOB MIVO_PLUGIN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/frontend/plugin/*.cpp)
    target_sources(${target} PRIVATE ${MIVO_PLUGIN_SOURCES})

    # Whole archive, as the tests link it: the engine registers factories and typefaces in static
    # initialisers. Public, so that each format wrapper sees the engine's include folders and the
    # JUCE configuration the JUCE libraries were compiled with.
    mivo_link_engine_and_gui(${target} PUBLIC)
    # No VST2 predecessor to replace (and no VST2 SDK headers to describe one).
    target_compile_definitions(${target} PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)

    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)

    foreach(kind IN LISTS arg_FORMATS)
        set(wrapper ${target}_${kind})
        # JUCE's own wrapper sources warn under our flags.
        target_compile_options(${wrapper} PRIVATE -w -ffunction-sections -fdata-sections)
    endforeach()

    # The module exports only its entry points (GetPluginFactory, ModuleEntry, ModuleExit and the
    # test hosts' report): the engine's and JUCE's symbols stay inside, so a host with its own copy
    # of JUCE never binds to ours or the other way round.
    # Its 45,000 relative relocations (vtables, string tables) are packed: as plain entries they are
    # 1.1 MB that every load reads and the host keeps resident. GNU ld marks the packed form for
    # glibc (lld 14 packs them without the mark, and glibc then refuses the module); it links the
    # module in about two seconds. The engine comes in whole for its static registrations: what
    # neither they nor the entry points reach is dropped (2 MB of code, 96 KB of vtables the loader
    # would relocate at every load).
    target_link_options(${target}_VST3 PRIVATE
        "LINKER:--exclude-libs,libmivo_gui.a:libmivo_engine.a:libmivo_juce_gui.a:libmivo_juce.a"
        "LINKER:-Bsymbolic"
        -fuse-ld=bfd
        "LINKER:-z,pack-relative-relocs"
        "LINKER:--gc-sections")
    # The code a host runs while it loads the module and creates instances lies together at the start of
    # .text (cmake/plugin-startup.order): scattered, it touched most of the module's code blocks, and each
    # touched block stays resident in the host.
    if(MIVO_STARTUP_LINKER_SCRIPT)
        target_link_options(${target}_VST3 PRIVATE "LINKER:-T,${MIVO_STARTUP_LINKER_SCRIPT}")
        set_property(TARGET ${target}_VST3 APPEND PROPERTY LINK_DEPENDS
            ${MIVO_STARTUP_LINKER_SCRIPT} ${MIVO_STARTUP_SECTIONS})
    endif()


    # The VST3 module pools the names it makes identifiers of at load and creation first, from the
    # committed list (written by scripts/plugin-identifiers.sh); a stale list only costs time. The
    # assembler includes the file, which ccache does not see: the list's hash on the command line
    # makes a new list a new compilation.
    if(VST3 IN_LIST arg_FORMATS)
        # The wrapper's parameter defaults follow the parameters (the wrapper takes them once).
        target_sources(${target}_VST3 PRIVATE ${PROJECT_SOURCE_DIR}/frontend/plugin/module/Vst3ParameterDefaults.cpp)

        # The module's exit stops what the plug-in started before JUCE's own, which it calls by
        # another name.
        target_sources(${target}_VST3 PRIVATE ${PROJECT_SOURCE_DIR}/frontend/plugin/module/ModuleExit.cpp)
        set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
            TARGET_DIRECTORY ${target}_VST3 PROPERTIES COMPILE_DEFINITIONS "ModuleExit=mivoJuceModuleExit")

        set(identifier_pool ${PROJECT_SOURCE_DIR}/frontend/plugin/module/ModuleIdentifiers.cpp)
        target_sources(${target}_VST3 PRIVATE ${identifier_pool})
        set_source_files_properties(${identifier_pool} PROPERTIES
            COMPILE_DEFINITIONS "MIVO_PLUGIN_IDENTIFIERS_FILE=\"${MIVO_PLUGIN_IDENTIFIERS}\";MIVO_PLUGIN_IDENTIFIERS_HASH=${MIVO_PLUGIN_IDENTIFIERS_HASH}"
            OBJECT_DEPENDS ${MIVO_PLUGIN_IDENTIFIERS})
    endif()

    if(arg_BLOCKS)
        foreach(kind IN LISTS arg_FORMATS)
            set_property(TARGET ${target}_${kind} PROPERTY MIVO_EMBEDDED_BLOCKS ${arg_BLOCKS})
        endforeach()
    endif()
endfunction()

mivo_plugin(${MIVO_PLUGIN_TARGET} FORMATS VST3 Standalone)

get_target_property(MIVO_PLUGIN_BUNDLE ${MIVO_PLUGIN_TARGET}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
