/*
 * Checks that a value tree survives the trip through compressed text and that damaged text is
 * refused without harm. A small preset-like tree is compressed to a string, decoded by hand to
 * look at the frame inside, then expanded by the same compressor and by a fresh one. Hand-built
 * headers and bad strings then exercise the failure results, and random edits of a valid text
 * check that no exception escapes.
 */
#include <gtest/gtest.h>

#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/compression/ZCompressor.h"

namespace
{
juce::ValueTree presetTree()
{
    juce::ValueTree preset("Preset");
    preset.setProperty("Version", "1.0.0", nullptr);

    juce::ValueTree content("Content");
    for (int i = 0; i < 20; ++i)
    {
        juce::ValueTree control("Control");
        control.setProperty("id", "Knob" + juce::String(i), nullptr);
        control.setProperty("value", i * 0.05, nullptr);
        content.appendChild(control, nullptr);
    }

    preset.appendChild(content, nullptr);
    return preset;
}

/** A frame header that declares the content size and carries one empty last raw block. */
juce::MemoryBlock frameDeclaring(juce::uint64 contentSize)
{
    // JUCE's stream writes integers little-endian, as zstd expects, so the magic number lands as
    // 28 B5 2F FD. The finished frame is 16 bytes: 4 magic, 1 descriptor, 8 size and 3 block
    // header, whatever size it claims.
    juce::MemoryOutputStream out;
    out.writeInt((int) 0xFD2FB528);
    out.writeByte((char) 0xE0); // eight-byte content size, single segment
    out.writeInt64((juce::int64) contentSize);
    const char lastEmptyRawBlock[] = { 1, 0, 0 };
    out.write(lastEmptyRawBlock, 3);
    return out.getMemoryBlock();
}

template <class Compressor>
void expectRoundTrip()
{
    Compressor compressor;
    const auto tree = presetTree();

    juce::String text;
    ASSERT_TRUE(compressor.compressValueTreeToString(tree, text).wasOk());

    // The byte count, a dot and the base-64 payload of a zstd frame.
    ASSERT_TRUE(text.upToFirstOccurrenceOf(".", false, false).containsOnly("0123456789")) << text;
    juce::MemoryBlock frame;
    // JUCE reads the number before the dot as the block size, so the prefix must stay in the text
    // handed over.
    ASSERT_TRUE(frame.fromBase64Encoding(text));
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(frame.getData()), 0xFD2FB528u);

    juce::ValueTree back;
    const auto r = compressor.expandStringToValueTree(text, back);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE(back.isEquivalentTo(tree));

    // Another compressor of the same kind reads it as well.
    juce::ValueTree again;
    EXPECT_TRUE(Compressor().expandStringToValueTree(text, again).wasOk());
    EXPECT_TRUE(again.isEquivalentTo(tree));
}
} // namespace

TEST(ZCompressorStringTrees, TreesRoundTripThroughTheirText)
{
    expectRoundTrip<zstd::ZCompressor<>>();
    expectRoundTrip<zstd::ZCompressor<mivo::UserPresetDictionaryProvider>>();
}

TEST(ZCompressorStringTrees, BadTextsFailWithoutTouchingTheTarget)
{
    zstd::ZCompressor<mivo::UserPresetDictionaryProvider> compressor;

    // Compressing an invalid tree succeeds; only expanding its text fails, which makes it the case
    // that gets past decompression.
    juce::String invalidTreeText;
    ASSERT_TRUE(compressor.compressValueTreeToString(juce::ValueTree(), invalidTreeText).wasOk());

    const struct { juce::String text; const char* message; } cases[] = {
        { "", "Writing to memory failed" },
        { "abc", "Writing to memory failed" },
        { "-1.AB", "Writing to memory failed" },
        { "2000000000.AB", "Writing to memory failed" },
        { juce::MemoryBlock("no zstd frame", 13).toBase64Encoding(), nullptr },
        // Headers that ask for far more than any preset: refused before anything is made.
        { frameDeclaring(juce::uint64(1) << 40).toBase64Encoding(), "Content size too large" },
        { frameDeclaring(juce::uint64(100) << 20).toBase64Encoding(), "Content size too large" },
        { invalidTreeText, "Creation from memory failed" },
    };

    for (const auto& c : cases)
    {
        // A fresh, typed target for each case shows any overwrite, even in the last case, where a
        // plain expand of such a frame would leave the tree invalid.
        juce::ValueTree target("Kept");
        const auto r = compressor.expandStringToValueTree(c.text, target);
        EXPECT_TRUE(r.failed()) << c.text;
        EXPECT_TRUE(target.hasType("Kept")) << c.text;

        if (c.message != nullptr)
            EXPECT_EQ(r.getErrorMessage(), c.message) << c.text;
    }
}

TEST(ZCompressorStringTrees, MutatedTextsNeverThrow)
{
    zstd::ZCompressor<mivo::UserPresetDictionaryProvider> compressor;
    juce::String good;
    ASSERT_TRUE(compressor.compressValueTreeToString(presetTree(), good).wasOk());

    const juce::String alphabet("0123456789.+/=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-!");
    // The fixed seed repeats the same mutations on every run.
    juce::Random random(0x39);

    for (int i = 0; i < 2000; ++i)
    {
        auto text = good;
        const int at = random.nextInt(text.length());
        const auto c = alphabet.substring(random.nextInt(alphabet.length())).substring(0, 1);
        // Either replaces one character or cuts the text there: "12.AB" with at = 3 and "z"
        // becomes "12.zB" or "12.". A cut at 0 gives an empty text. A replacement may equal the
        // old character, so success is allowed and only throwing fails the test.
        text = random.nextBool() ? text.substring(0, at) + c + text.substring(at + 1) : text.substring(0, at);

        juce::ValueTree target;
        EXPECT_NO_THROW(compressor.expandStringToValueTree(text, target)) << text;
    }
}
