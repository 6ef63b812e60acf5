#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Where the native API call that runs on this thread stands in its script: the callback it
    lies in and its 1-based line. Empty and -1 outside such a call. The line is worked out only
    when asked for, so that a call pays nothing but a pointer store. */
struct ApiCallSite
{
    juce::Identifier callback;
    int line = -1;
};

ApiCallSite getCurrentApiCallSite();
} // namespace mivo
