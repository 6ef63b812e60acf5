/*
 * Fills a list of default texts from the metadata in a single pass, taking each cue's index out of
 * the key itself, so the order of the keys doesn't matter.
 */
#include "codec/AiffCueLabels.h"

namespace mivo
{
std::vector<juce::String> AiffCueLabels::getIdentifiers (const juce::StringPairArray& metadata, int numCues,
                                                         const juce::String& defaultIdentifier)
{
    const auto& keys = metadata.getAllKeys();
    const auto& values = metadata.getAllValues();
    std::vector<juce::String> identifiers ((size_t) juce::jlimit (0, keys.size(), numCues), defaultIdentifier);
    std::vector<bool> found (identifiers.size(), false);

    for (int k = 0; k < keys.size(); ++k)
    {
        const auto& key = keys[k];

        if (! key.startsWithIgnoreCase ("CueLabel") || ! key.endsWithIgnoreCase ("Identifier"))
            continue;

        // Cuts off the 8 characters of "CueLabel" and the 10 of "Identifier":
        // "CueLabel12Identifier" leaves "12".
        const auto digits = key.substring (8, key.length() - 10);

        // Nine digits fit an int, so getIntValue can't overflow into a wrong but valid index.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
            continue;

        const auto index = digits.getIntValue();

        // The first entry of a key wins, as a lookup by key finds it; "Cue01" is no name JUCE writes.
        if (juce::isPositiveAndBelow (index, (int) identifiers.size()) && juce::String (index) == digits && ! found[(size_t) index])
        {
            identifiers[(size_t) index] = values[k];
            found[(size_t) index] = true;
        }
    }

    return identifiers;
}
} // namespace mivo
