#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mivo
{
/** Loads a system library when a feature first needs it, rather than with the engine, and
    resolves the functions the feature calls.

    A host that loads the plug-in pays for a linked library (and everything it brings) whether
    or not the feature is ever used; a library loaded here costs nothing until then.
*/
struct LazyLibrary
{
    /** Opens the file (a soname) and looks each name ("function", or "function@version" for one
        version of it) up in it and in what it loads. On success
        the addresses come in the names' order, the library stays loaded for good and the answer
        is empty; otherwise the library is closed again, the addresses are left alone and the
        answer says why (the loader's message, or the names it lacks). */
    static juce::String open(const char* fileName, const std::vector<const char*>& names, std::vector<void*>& addresses);
};
} // namespace mivo
