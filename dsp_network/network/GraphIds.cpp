/*
 * Gives the fallback value for a graph key by comparing it with the keys that have one.
 */
#include "dsp_network/network/GraphIds.h"

namespace scriptnode::GraphIds
{
juce::var getDefaultValue (const juce::Identifier& id)
{
    if (id == Folded || id == Inverted || id == Automated || id == AllowPolyphonic
        || id == AllowCompilation || id == SuspendOnSilence)
        return false;

    if (id == NodeColour)
        return 0;

    if (id == Comment || id == Expression)
        return juce::String();

    if (id == EmbeddedData)
        return -1;

    if (id == StepSize)
        return 0.0;

    if (id == SkewFactor)
        return 1.0;

    if (id == CompileChannelAmount)
        return 2;

    if (id == HasTail)
        return true;

    // The undefined var differs from false, 0 and an empty string, which are real defaults above.
    return {};
}
} // namespace scriptnode::GraphIds
