# The product: the VST3 bundle and JUCE's Standalone wrapper, both from the one engine library.
#
# The JUCE modules are already compiled into mivo_juce (linked by mivo_engine); this target
# compiles only the plug-in client (the shared-code utilities and each format's wrapper) plus
# the plug-in entry in frontend/plugin/. The identity below must match frontend/ProductInfo.h
# (checked at compile time by the entry).
set(MIVO_PRODUCT_NAME "Orvandel Lumivex")
set(MIVO_PLUGIN_TARGET OrvandelLumivex)

juce_add_plugin(${MIVO_PLUGIN_TARGET}
    PRODUCT_NAME "${MIVO_PRODUCT_NAME}"
    COMPANY_NAME "Orvandel"
    COMPANY_WEBSITE "https://www.orvandel.com"
    BUNDLE_ID "com.orvandel.lumivex"
    DESCRIPTION "Sample-based instrument"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Lmvx
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB MIVO_PLUGIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/frontend/plugin/*.cpp)
target_sources(${MIVO_PLUGIN_TARGET} PRIVATE ${MIVO_PLUGIN_SOURCES})

# Whole archive, as the tests link it: the engine registers factories and typefaces in static
# initialisers. Public, so that each format wrapper sees the engine's include folders and the
# JUCE configuration mivo_juce was compiled with.
target_link_libraries(${MIVO_PLUGIN_TARGET} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,mivo_engine>")
# No VST2 predecessor to replace (and no VST2 SDK headers to describe one).
target_compile_definitions(${MIVO_PLUGIN_TARGET} PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)
target_compile_options(${MIVO_PLUGIN_TARGET} PRIVATE -Wall -Wextra -Wno-unused-parameter)

foreach(kind IN ITEMS VST3 Standalone)
    set(wrapper ${MIVO_PLUGIN_TARGET}_${kind})
    # JUCE's own wrapper sources warn under our flags.
    target_compile_options(${wrapper} PRIVATE -w)
endforeach()

# The module exports only its entry points (GetPluginFactory, ModuleEntry, ModuleExit and the
# test hosts' report): the engine's and JUCE's symbols stay inside, so a host with its own copy
# of JUCE never binds to ours or the other way round.
# Its 45,000 relative relocations (vtables, string tables) are packed: as plain entries they are
# 1.1 MB that every load reads and the host keeps resident. GNU ld marks the packed form for
# glibc (lld 14 packs them without the mark, and glibc then refuses the module); it links the
# module in about two seconds.
target_link_options(${MIVO_PLUGIN_TARGET}_VST3 PRIVATE
    "LINKER:--exclude-libs,libmivo_engine.a:libmivo_juce.a"
    "LINKER:-Bsymbolic"
    -fuse-ld=bfd
    "LINKER:-z,pack-relative-relocs")

get_target_property(MIVO_PLUGIN_BUNDLE ${MIVO_PLUGIN_TARGET}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
