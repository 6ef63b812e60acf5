/*
 * Turns a dotted version text into three integers and orders such triples by them, so 1.10.0 ranks
 * above 1.9.5, which a character-by-character comparison would reverse.
 */
#include "toolkit/text/VersionTriple.h"

namespace mivo
{
void VersionTriple::parse(const juce::String& text)
{
    auto tokens = juce::StringArray::fromTokens(text.removeCharacters("vV"), ".", "");

    if (tokens.size() != 3)
    {
        valid = false;
        return;
    }

    // getIntValue reads the leading digits and answers 0 for a part without any.
    major = tokens[0].getIntValue();
    minor = tokens[1].getIntValue();
    patch = tokens[2].getIntValue();
    valid = true;
}

bool VersionTriple::operator<(const VersionTriple& other) const noexcept
{
    // A later field counts only when the earlier ones are equal: major alone settles 2.0.0 against
    // 1.9.9.
    if (major != other.major)
        return major < other.major;

    if (minor != other.minor)
        return minor < other.minor;

    return patch < other.patch;
}

bool VersionTriple::operator==(const VersionTriple& other) const noexcept
{
    return major == other.major && minor == other.minor && patch == other.patch;
}
} // namespace mivo
