# The JUCE modules are compiled once, into two static libraries built apart: mivo_juce holds the
# modules the engine may use (core, events, data structures, graphics, audio, DSP, OSC) and is
# compiled with their definitions alone, so the engine, which links only it, sees no window module
# as available; mivo_juce_gui holds the ones that draw windows or host processors
# (juce_audio_processors and juce_audio_utils need the GUI modules in this JUCE version), compiled
# with every module's definitions. An engine object that calls into a GUI module then fails to link
# where the engine is linked alone. On Linux no source of the engine's modules reads a window
# module's definition, so both halves compile those modules' headers alike.
set(MIVO_JUCE_ENGINE_MODULES core events data_structures graphics audio_basics audio_devices audio_formats
    dsp osc cryptography)
set(MIVO_JUCE_GUI_MODULES gui_basics gui_extra opengl audio_processors audio_utils)

# mivo_juce_objects(<target> SOURCES <modules> USING <modules>)
# An object library of the first modules' sources, compiled with the definitions, include folders
# and libraries of the second ones. Linking a JUCE module target would compile the sources of every
# module it depends on as well.
function(mivo_juce_objects target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USING")
    add_library(${target} OBJECT)
    foreach(module IN LISTS arg_SOURCES)
        get_target_property(sources juce::juce_${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
    endforeach()
    foreach(module IN LISTS arg_USING)
        get_target_property(definitions juce::juce_${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(includes juce::juce_${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(links juce::juce_${module} INTERFACE_LINK_LIBRARIES)
        # The other modules are named by USING; the rest (system libraries, pkg-config targets,
        # the plug-in SDKs' header targets) brings include folders.
        list(FILTER links EXCLUDE REGEX "^(juce::)?juce_(${MIVO_JUCE_MODULES_REGEX}|atomic_wrapper)$")
        target_compile_definitions(${target} PUBLIC ${definitions})
        target_include_directories(${target} PUBLIC ${includes})
        target_link_libraries(${target} PRIVATE ${links})
    endforeach()
endfunction()

# Nothing links the OpenGL stack or ALSA: juce_opengl and juce_audio_devices call them
# through stubs that load them on first use (cmake/engine/library_stubs.cmake), so a host that
# shows no OpenGL view and opens no audio or MIDI device maps neither (libGL alone brings eight
# more libraries). Removed before the object libraries and the archives copy the modules' links below.
get_target_property(mivo_opengl_target juce::juce_opengl ALIASED_TARGET)
get_target_property(mivo_opengl_links ${mivo_opengl_target} INTERFACE_LINK_LIBRARIES)
list(REMOVE_ITEM mivo_opengl_links GL)
set_target_properties(${mivo_opengl_target} PROPERTIES INTERFACE_LINK_LIBRARIES "${mivo_opengl_links}")
# ALSA's pkg-config target keeps its include folders.
set_target_properties(pkgconfig_juce_audio_devices_LINUX_DEPS PROPERTIES INTERFACE_LINK_LIBRARIES "")
list(JOIN MIVO_JUCE_ENGINE_MODULES "|" mivo_engine_regex)
list(JOIN MIVO_JUCE_GUI_MODULES "|" mivo_gui_regex)
set(MIVO_JUCE_MODULES_REGEX "${mivo_engine_regex}|${mivo_gui_regex}")
mivo_juce_objects(mivo_juce_modules SOURCES ${MIVO_JUCE_ENGINE_MODULES} USING ${MIVO_JUCE_ENGINE_MODULES})
mivo_juce_objects(mivo_juce_gui_modules SOURCES ${MIVO_JUCE_GUI_MODULES}
    USING ${MIVO_JUCE_ENGINE_MODULES} ${MIVO_JUCE_GUI_MODULES})
# Options for the JUCE sources go on both.
set(MIVO_JUCE_OBJECT_LIBRARIES mivo_juce_modules mivo_juce_gui_modules)

add_library(mivo_juce STATIC $<TARGET_OBJECTS:mivo_juce_modules>)
add_library(mivo_juce_gui STATIC $<TARGET_OBJECTS:mivo_juce_gui_modules>)
target_link_libraries(mivo_juce PUBLIC PkgConfig::MIVO_SYSLIBS Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(mivo_juce_gui PUBLIC mivo_juce)
# What the modules link besides each other (system libraries, pkg-config targets) goes with the
# archive that holds the module.
foreach(module IN LISTS MIVO_JUCE_ENGINE_MODULES MIVO_JUCE_GUI_MODULES)
    get_target_property(mivo_module_links juce::juce_${module} INTERFACE_LINK_LIBRARIES)
    list(FILTER mivo_module_links EXCLUDE REGEX "^(juce::)?juce_[a-z_]+$")
    if(module IN_LIST MIVO_JUCE_GUI_MODULES)
        target_link_libraries(mivo_juce_gui PUBLIC ${mivo_module_links})
    else()
        target_link_libraries(mivo_juce PUBLIC ${mivo_module_links})
    endif()
endforeach()

set(MIVO_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_JACK=0
    JUCE_ALSA=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

foreach(objects IN LISTS MIVO_JUCE_OBJECT_LIBRARIES)
    target_compile_definitions(${objects} PUBLIC ${MIVO_JUCE_DEFINITIONS}
        $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
        $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
    target_include_directories(${objects} PUBLIC ${MIVO_CURL_INCLUDE_DIRS} ${MIVO_CODECS_INCLUDE_DIRS})
    # JUCE headers warn under our stricter flags; keep the noise out of our own builds.
    target_compile_options(${objects} PRIVATE -w)
endforeach()

# Re-export each half's module include folders and the definitions JUCE's module targets set, so
# dependants compile against the configuration of what they link. As system folders: what JUCE's
# headers would warn of is not ours to mend.
target_include_directories(mivo_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:mivo_juce_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions(mivo_juce INTERFACE
    $<TARGET_PROPERTY:mivo_juce_modules,COMPILE_DEFINITIONS>)
target_include_directories(mivo_juce_gui SYSTEM INTERFACE
    $<TARGET_PROPERTY:mivo_juce_gui_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions(mivo_juce_gui INTERFACE
    $<TARGET_PROPERTY:mivo_juce_gui_modules,COMPILE_DEFINITIONS>)

# JUCE 7.0.5's GIF decoder reads two bytes before its buffer on an image's first code, and the
# X11 build decodes the dragging-hand cursor from a GIF whenever that cursor is made: the
# sanitizer builds check the bounds of everything but that module.
if(MIVO_SANITIZE AND NOT MIVO_SANITIZE STREQUAL "thread")
    get_target_property(mivo_graphics_sources juce::juce_graphics INTERFACE_SOURCES)
    list(FILTER mivo_graphics_sources INCLUDE REGEX "juce_graphics\\.cpp$")
    set_source_files_properties(${mivo_graphics_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()

# Nothing links libcurl: JUCE's network streams load it on first use, like our own HTTP stream.
# Only juce_core's sources read this switch, so it is turned on there alone rather than in the
# definitions every dependant compiles with.
set(mivo_core_options -UJUCE_LOAD_CURL_SYMBOLS_LAZILY -DJUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
# JUCE 7.0.5's MemoryBlock assignment calls memcpy even for an empty block (a null pointer and a
# size of 0, which copies nothing), and every URL copy-assignment copies its post data that way:
# the undefined-behaviour check for null arguments is left out of that module alone.
if((MIVO_SANITIZE AND NOT MIVO_SANITIZE STREQUAL "thread") OR MIVO_FUZZ)
    list(APPEND mivo_core_options -fno-sanitize=nonnull-attribute)
endif()
get_target_property(mivo_core_sources juce::juce_core INTERFACE_SOURCES)
list(FILTER mivo_core_sources INCLUDE REGEX "juce_core\\.cpp$")
set_source_files_properties(${mivo_core_sources} PROPERTIES COMPILE_OPTIONS "${mivo_core_options}")
