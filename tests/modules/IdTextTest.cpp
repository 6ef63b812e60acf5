/*
 * Holds isSameText to the answers of juce::String's own operator== for each pair from a list of
 * awkward texts: empty, differing only in case, length or last character, non-ASCII, and built
 * from malformed UTF-8.
 */
#include <gtest/gtest.h>

#include "modules/core/IdText.h"

#include <cstring>

using namespace mivo;

TEST(IdText, ComparesAsJuceComparesTexts)
{
    const juce::String texts[] = {
        "", "A", "a", "AB", "ABC", "HardcodedMasterFX1", "HardcodedMasterFX2", "HardcodedMasterFX10",
        "Gain Modulation", "Gain Modulation ", juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f" "e")),
        juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f" "en")), juce::String(juce::CharPointer_UTF8("Gr\xc3\xb6\xc3\x9f" "e")),
        juce::String(juce::CharPointer_UTF8("\xe6\x97\xa5")), juce::String::fromUTF8("\xff\xfe" "abc", 5),
        juce::String::fromUTF8("\xff\xfd" "abc", 5), juce::String::fromUTF8("ab\xc3", 3), juce::String::fromUTF8("ab\xc3\x80", 4),
    };

    for (const auto& a : texts)
    {
        for (const auto& b : texts)
        {
            // Separate copies too, so equal texts are not always the same storage.
            const auto copyOfB = juce::String::fromUTF8(b.toRawUTF8(), (int) std::strlen(b.toRawUTF8()));
            EXPECT_EQ(isSameText(a, b), a == b) << a << " / " << b;
            EXPECT_EQ(isSameText(a, copyOfB), a == copyOfB) << a << " / " << copyOfB;
        }
    }

    // Fixed answers that do not lean on operator==, so two comparisons that agree on a wrong
    // result would still be noticed. Entries 5 and 6 differ in their last character only.
    EXPECT_TRUE(isSameText(texts[5], juce::String("HardcodedMasterFX1")));
    EXPECT_FALSE(isSameText(texts[5], texts[6]));
}
