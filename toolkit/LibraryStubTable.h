#pragma once

// Plain C types only: the stubs the build writes include this and nothing else.

#define MIVO_STUB_HIDDEN __attribute__((visibility("hidden")))

namespace mivo
{
/** One library's stubs (written by cmake/LibraryStubs.cmake): the library, what it is for, the
    functions' names and the addresses they are bound to (null until bound). */
struct LibraryStubTable
{
    const char* fileName;
    const char* purpose;
    /** NUL-terminated names one after the other, "function" or "function@version". */
    const char* names;
    void** slots;
    unsigned count;
    /** 0 not tried yet, 1 bound, 2 the library or one of its functions is missing. */
    int state;
};
} // namespace mivo

extern "C"
{
// The libraries with stubs: the OpenGL stack (juce_opengl), ALSA (juce_audio_devices), the FLAC and
// Ogg Vorbis codecs (juce_audio_formats), Lottie animations, time-stretching, GIF decoding and
// regular expressions.
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_opengl;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_alsa;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_flac;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_ogg;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_vorbis;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_vorbisenc;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_vorbisfile;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_rlottie;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_rubberband;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_gif;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_pcre2;
}
