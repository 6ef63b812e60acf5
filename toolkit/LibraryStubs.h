#pragma once

#include "toolkit/LibraryStubTable.h"

#include <juce_core/juce_core.h>

namespace mivo
{
/** The system libraries that only some features need (the OpenGL stack, ALSA, the FLAC and Vorbis
    codecs, Lottie, time-stretching, GIF, regular expressions) are not linked: their functions are
    stubs of ours (cmake/LibraryStubs.cmake) that load the library and bind every stub of it on the
    first call.

    A host that loads the plug-in and never uses such a feature maps none of these libraries.
    When a library cannot be loaded its stubs return zero; a feature asks load() first and stays
    off with the reason rather than calling them.
*/
struct LibraryStubs
{
    /** Loads the library and binds all its stubs, once. Empty when they are bound, otherwise why
        not ("OpenGL is not available: ..."), the same answer every time. Call it off the audio
        thread before a feature's first call, so that no audio callback is the one that loads. */
    static juce::String load(LibraryStubTable& table);

    /** True once the table's stubs are bound (without trying to load). */
    static bool isLoaded(const LibraryStubTable& table);
};
} // namespace mivo
