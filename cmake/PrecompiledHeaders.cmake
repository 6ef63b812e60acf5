# Precompiled headers: JUCE's module headers and the engine's widest headers are parsed once per
# kind of target instead of once per source file.
#
# GCC refuses a precompiled header made with other code-model flags, and static libraries compile
# with -fPIC while executables compile with -fPIE: the engine and the interface libraries have one
# header each, the engine's test executables share the one of mivo_test_support, the window
# areas the one of mivo_test_support_gui, and the benchmarks share one of their own. The engine's
# header has none of JUCE's window or hosting modules, so an engine unit that reaches for them
# fails to compile; the others add them (MIVO_PCH_JUCE_GUI_HEADERS). The project's headers are
# named as written in the sources (quoted, relative to the include folders).
# ccache needs the sloppiness "pch_defines,time_macros" to cache units that use the header (set by
# the top-level launcher); scripts/env.sh keeps it from sharing them between checkouts.
option(MIVO_PRECOMPILED_HEADERS "Build with precompiled headers" ON)

set(MIVO_PCH_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_graphics/juce_graphics.h>)
set(MIVO_PCH_JUCE_GUI_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_basics/juce_gui_basics.h>)
# Not juce_dsp: its SIMDRegister overloads of jmin/jmax break jmin<int64>(...) in sources that
# never include it.

# The headers most engine sources reach (each pulls in most of JUCE and the module tree).
set(MIVO_PCH_ENGINE_HEADERS
    [["controller/MainController.h"]]
    [["modules/synths/ModulatorSynthChain.h"]]
    [["modules/core/FactoryType.h"]]
    [["modules/core/EffectProcessor.h"]])

# Gives the target the standard headers, JUCE's and the engine's as its precompiled header.
function(mivo_precompile_engine_headers target)
    if(MIVO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE
            <algorithm> <atomic> <cmath> <functional> <memory> <vector>
            ${MIVO_PCH_JUCE_HEADERS} ${MIVO_PCH_ENGINE_HEADERS} ${ARGN})
    endif()
endfunction()

# Uses the precompiled header of another target with the same compile flags.
function(mivo_reuse_precompiled_headers target donor)
    if(MIVO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
endfunction()
