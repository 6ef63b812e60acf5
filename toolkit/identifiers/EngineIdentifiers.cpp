/*
 * Decides whether an expansion was made with a newer engine than the player's, and words the
 * upgrade note. Both version texts become three numbers, and the note depends on the outcome of
 * their comparison. Nothing is stored between calls.
 */
#include "toolkit/identifiers/EngineIdentifiers.h"

#include <array>

namespace mivo
{
namespace
{
std::array<int, 3> parseVersion (const juce::String& version)
{
    auto text = version.trim();

    if (text.startsWithIgnoreCase ("v"))
        text = text.substring (1);

    const auto parts = juce::StringArray::fromTokens (text, ".", "");
    std::array<int, 3> numbers { 0, 0, 0 };

    // Only a full triple is a version; "4.0" or "3.6.2.9" read as 0.0.0.
    if (parts.size() != 3)
        return numbers;

    // Leading digits count, so "2b" reads as 2; an empty part, as in "3..2", reads as 0.
    for (int i = 0; i < 3; ++i)
        numbers[(size_t) i] = parts[i].trim().getIntValue();

    return numbers;
}
} // namespace

int ExpansionVersionCheck::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto first = parseVersion (a);
    const auto second = parseVersion (b);

    // The first difference decides: "3.10.0" against "3.6.2" gives 1 because 10 > 6, though as
    // text it would sort lower.
    for (size_t i = 0; i < 3; ++i)
        if (first[i] != second[i])
            return first[i] < second[i] ? -1 : 1;

    return 0;
}

bool ExpansionVersionCheck::isNewerThanPlayer (const juce::String& expansionVersion)
{
    // A malformed text such as "4.0" reads as 0.0.0, so it gets no upgrade note.
    return compareVersions (expansionVersion, playerVersion) > 0;
}

juce::String ExpansionVersionCheck::getUpgradeMessage (const juce::String& expansionName,
                                                       const juce::String& expansionVersion)
{
    if (! isNewerThanPlayer (expansionVersion))
        return {};

    return "The expansion " + expansionName + " was made with MIVO version " + expansionVersion
           + " but the player was compiled with the MIVO version " + juce::String (playerVersion)
           + ". Please upgrade the player to ensure full compatibility.";
}
} // namespace mivo
