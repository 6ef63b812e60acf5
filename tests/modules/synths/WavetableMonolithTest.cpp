// The table of contents of wavetable monoliths, which come from outside.

#include "controller/files/FrontendHandler.h"
#include "modules/synths/wavetable/WavetableMonolith.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
// The defaults are the texts that read() expects, so a test replaces one of them to get a header
// that does not match.
juce::MemoryBlock makeMonolith(const juce::StringArray& names, const juce::String& product = FrontendHandler::productName,
                               const juce::String& identity = WavetableMonolith::identityText)
{
    juce::Array<juce::MemoryBlock> blocks;

    // Sizes of 10, 20, 30 and so on differ per entry, so a mixed-up offset or size shows. The
    // bytes are zeros, as only the table is checked.
    for (int i = 0; i < names.size(); ++i)
        blocks.add(juce::MemoryBlock((size_t) (10 * (i + 1)), true));

    juce::MemoryOutputStream out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(WavetableMonolith::write(out, product, identity, names, blocks));
    return out.getMemoryBlock();
}

juce::Array<WavetableMonolith::Entry> read(const juce::MemoryBlock& data)
{
    // The stream refers to the block without copying it, so the block must outlive the stream, as
    // it does within this function.
    juce::MemoryInputStream in(data, false);
    return WavetableMonolith::readTableOfContents(in, FrontendHandler::productName, WavetableMonolith::identityText);
}

juce::StringArray namesOf(const juce::Array<WavetableMonolith::Entry>& entries)
{
    juce::StringArray names;

    for (const auto& e : entries)
        names.add(e.name);

    return names;
}

/** A monolith of one entry written by hand: raw name bytes, offset, size, then the data. */
juce::MemoryBlock oneEntry(const char* rawName, juce::int64 offset, juce::int64 size, const juce::String& data)
{
    const juce::String product = FrontendHandler::productName;
    juce::MemoryOutputStream out;
    // Writes the bytes without an end mark; the zero byte that ends the text follows separately.
    out.write(product.toRawUTF8(), product.getNumBytesAsUTF8());
    out.writeByte(0);
    out.write(WavetableMonolith::identityText, strlen(WavetableMonolith::identityText));
    out.writeByte(0);
    out.writeInt(1);
    // The name goes out as raw bytes and not through juce::String, so that malformed UTF-8 reaches
    // the reader unchanged.
    out.write(rawName, strlen(rawName));
    out.writeByte(0);
    // Counted from the start of the data behind the table, not from the start of the file.
    out.writeInt64(offset);
    out.writeInt64(size);
    out.write(data.toRawUTF8(), data.getNumBytesAsUTF8());
    return out.getMemoryBlock();
}

/** Hides the length, as a stream from a pipe would. */
struct UnknownLength : public juce::MemoryInputStream
{
    using juce::MemoryInputStream::MemoryInputStream;
    // A negative length is how a juce stream says that its total length is not known.
    juce::int64 getTotalLength() override { return -1; }
};
} // namespace

TEST(WavetableMonolith, WrittenEntriesReadBackWithTheirPlacesInTheData)
{
    const auto data = makeMonolith({ "Sine", "Saw Stack", juce::CharPointer_UTF8("Voix \xc3\xa9t\xc3\xa9") });
    const auto entries = read(data);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(namesOf(entries), juce::StringArray({ "Sine", "Saw Stack", juce::CharPointer_UTF8("Voix \xc3\xa9t\xc3\xa9") }));

    // Each offset is the sum of the sizes before it: 0, then 10, then 10 + 20 = 30.
    const juce::int64 offsets[] = { 0, 10, 30 }, sizes[] = { 10, 20, 30 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(entries[i].offset, offsets[i]);
        EXPECT_EQ(entries[i].size, sizes[i]);
    }

    // A monolith without entries gives an empty list, the same result as a refused one.
    EXPECT_TRUE(read(makeMonolith({})).isEmpty());

    // The same bytes must give the same names when the reader cannot ask for the length of the
    // stream.
    UnknownLength unknown(data, false);
    EXPECT_EQ(namesOf(WavetableMonolith::readTableOfContents(unknown, FrontendHandler::productName, WavetableMonolith::identityText)),
              namesOf(entries));
}

TEST(WavetableMonolith, AnotherHeaderOrADamagedTableGivesNoEntries)
{
    const auto good = makeMonolith({ "One", "Two" });
    const juce::String product = FrontendHandler::productName;
    // Two texts, each with its zero byte. The entry count starts right behind them, which is where
    // withCount() writes.
    const auto headerSize = product.getNumBytesAsUTF8() + 1 + juce::String(WavetableMonolith::identityText).getNumBytesAsUTF8() + 1;

    auto withCount = [&](int count) {
        // Works on a copy, so that good stays intact for the other cases.
        juce::MemoryBlock b(good);
        juce::MemoryOutputStream little;
        // Goes through writeInt() to get the same byte order as the count in the file, whatever
        // the machine uses.
        little.writeInt(count);
        b.copyFrom(little.getData(), (int) headerSize, 4);
        return b;
    };

    auto truncated = [&](size_t size) { return juce::MemoryBlock(good.getData(), size); };

    juce::MemoryBlock endlessText((size_t) WavetableMonolith::maxTextBytes + 10);
    endlessText.fillWith('a');

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };

    // Cut inside the table: the 6 bytes after the count are the name "One" with its zero and 2 of
    // the 8 offset bytes. With a count of 3, the third entry would come from the zero-filled data:
    // an empty name, offset 0 and size 0 take 17 of its 30 bytes. That leaves 13, while "Two" ends
    // at 10 + 20 = 30.
    const Case cases[] = {
        { "another product", makeMonolith({ "One" }, "Other Product") },
        { "another identity", makeMonolith({ "One" }, FrontendHandler::productName, "Something Else") },
        { "empty file", juce::MemoryBlock() },
        { "only the product name", truncated(product.getNumBytesAsUTF8() + 1) },
        { "cut inside the table", truncated(headerSize + 4 + 6) },
        { "cut inside the data", truncated(good.getSize() - 1) },
        { "negative count", withCount(-1) },
        { "count above the limit", withCount(WavetableMonolith::maxNumEntries + 1) },
        { "more entries than written", withCount(3) },
        { "text without end", endlessText },
    };

    for (const auto& c : cases)
        EXPECT_TRUE(read(c.data).isEmpty()) << c.what;

    // A name in overlong UTF-8 ("e0 82 82" for U+0082) would be written back shorter than read.
    EXPECT_TRUE(read(oneEntry("Orz\xe0\x82\x82", 0, 0, {})).isEmpty());
    // The same character in its proper two-byte form is accepted, so the refusal above is due to
    // the encoding and not to the character.
    EXPECT_EQ(namesOf(read(oneEntry("Orz\xc2\x82", 0, 0, {}))).joinIntoString("|"), juce::String(juce::CharPointer_UTF8("Orz\xc2\x82")));

    // One entry that points past the data, and one that ends exactly where the data ends.
    EXPECT_TRUE(read(oneEntry("Far", 4, 100, "12345678")).isEmpty());
    // 4 + 4 = 8 is just the length of the data and still allowed, whereas "Far" would end at 104.
    EXPECT_EQ(read(oneEntry("Near", 4, 4, "12345678")).size(), 1);
}

TEST(WavetableMonolith, TheWriterRefusesWhatTheReaderWouldNotTake)
{
    juce::MemoryOutputStream out;
    EXPECT_FALSE(WavetableMonolith::write(out, FrontendHandler::productName, WavetableMonolith::identityText, { "a", "b" },
                                          { juce::MemoryBlock() }))
        << "names and blocks differ in number";

    juce::MemoryOutputStream longName;
    // One name and one block, so the numbers agree and only the length can be the reason. Each "x"
    // is one byte, which puts the name exactly one byte over the limit.
    EXPECT_FALSE(WavetableMonolith::write(longName, FrontendHandler::productName, WavetableMonolith::identityText,
                                          { juce::String::repeatedString("x", WavetableMonolith::maxTextBytes + 1) },
                                          { juce::MemoryBlock() }));
}
