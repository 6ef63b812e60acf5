/*
 * Checks that a tree survives encoding to text and decoding, and that decode answers with an
 * invalid tree when the text is malformed or the data exceeds a given size limit.
 */
#include "toolkit/valuetree/ValueTreeBase64.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree base64TestTree(int numChildren)
{
    juce::ValueTree tree("Root");
    tree.setProperty("Name", "value", nullptr);

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree child("Child");
        child.setProperty("Index", i, nullptr);
        // Sixty repetitive characters per child compress well, so the raw size is far above the
        // compressed one.
        child.setProperty("Text", juce::String::repeatedString("abc", 20), nullptr);
        tree.appendChild(child, nullptr);
    }

    return tree;
}
} // namespace

TEST(ValueTreeBase64, RoundTripsAndRefusesTreesAboveTheLimit)
{
    const auto tree = base64TestTree(50);
    const auto text = mivo::ValueTreeBase64::encode(tree);
    EXPECT_TRUE(mivo::ValueTreeBase64::decode(text).isEquivalentTo(tree));

    juce::MemoryOutputStream raw;
    tree.writeToStream(raw);
    // The limit counts the bytes of the uncompressed stream, so this exact size must pass and one
    // byte less must fail.
    const auto rawSize = (int) raw.getDataSize();

    EXPECT_TRUE(mivo::ValueTreeBase64::decode(text, rawSize).isEquivalentTo(tree)) << "exactly at the limit";
    EXPECT_FALSE(mivo::ValueTreeBase64::decode(text, rawSize - 1).isValid()) << "decompresses to more than the limit";
    EXPECT_FALSE(mivo::ValueTreeBase64::decode(text, 8).isValid()) << "claims more than the limit";
}

TEST(ValueTreeBase64, TextThatIsNoStateGivesAnInvalidTree)
{
    const auto good = mivo::ValueTreeBase64::encode(base64TestTree(1));

    // The two long cases put a false count before otherwise good data: a negative one, and
    // 99999999999, which is beyond a 32-bit int. The last case cuts a good text in half.
    for (const auto& bad : { juce::String(), juce::String("abc"), juce::String(".xyz"), juce::String("12.!!!!"),
                             juce::String("-4.") + good.fromFirstOccurrenceOf(".", false, false),
                             juce::String("99999999999.") + good.fromFirstOccurrenceOf(".", false, false),
                             good.dropLastCharacters(good.length() / 2) })
        EXPECT_FALSE(mivo::ValueTreeBase64::decode(bad).isValid()) << bad;
}
