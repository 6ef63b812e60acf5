#pragma once

#include "modules/core/Processor.h"

namespace mivo
{
/** Stores attributes 0 .. numAttributes - 1 under their parameter identifiers. */
inline void storeAttributes(const Processor& p, juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        v.setProperty(p.getIdentifierForParameterIndex(i), (double) p.getAttribute(i), nullptr);
}

/** Restores attributes first .. end - 1 from their parameter identifiers; a missing key gives
    fallbackFor(index). */
template <typename F>
void restoreAttributes(Processor& p, const juce::ValueTree& v, int first, int end, F&& fallbackFor)
{
    for (int i = first; i < end; ++i)
        p.setAttribute(i, (float) (double) v.getProperty(p.getIdentifierForParameterIndex(i), (double) fallbackFor(i)),
                       juce::dontSendNotification);
}

/** Restores attributes 0 .. numAttributes - 1; a missing key restores as 0. */
inline void restoreAttributes(Processor& p, const juce::ValueTree& v, int numAttributes)
{
    restoreAttributes(p, v, 0, numAttributes, [](int) { return 0.0; });
}
} // namespace mivo
