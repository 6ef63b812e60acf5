// The table of contents of wavetable monoliths, which come from outside.

#include "controller/files/FrontendHandler.h"
#include "modules/synths/wavetable/WavetableMonolith.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
juce::MemoryBlock makeMonolith(const juce::StringArray& names, const juce::String& product = FrontendHandler::productName,
                               const juce::String& identity = WavetableMonolith::identityText)
{
    juce::Array<juce::MemoryBlock> blocks;

    for (int i = 0; i < names.size(); ++i)
        blocks.add(juce::MemoryBlock((size_t) (10 * (i + 1)), true));

    juce::MemoryOutputStream out;
    EXPECT_TRUE(WavetableMonolith::write(out, product, identity, names, blocks));
    return out.getMemoryBlock();
}

juce::Array<WavetableMonolith::Entry> read(const juce::MemoryBlock& data)
{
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

/** Hides the length, as a stream from a pipe would. */
struct UnknownLength : public juce::MemoryInputStream
{
    using juce::MemoryInputStream::MemoryInputStream;
    juce::int64 getTotalLength() override { return -1; }
};
} // namespace

TEST(WavetableMonolith, WrittenEntriesReadBackWithTheirPlacesInTheData)
{
    const auto data = makeMonolith({ "Sine", "Saw Stack", juce::CharPointer_UTF8("Voix \xc3\xa9t\xc3\xa9") });
    const auto entries = read(data);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(namesOf(entries), juce::StringArray({ "Sine", "Saw Stack", juce::CharPointer_UTF8("Voix \xc3\xa9t\xc3\xa9") }));

    const juce::int64 offsets[] = { 0, 10, 30 }, sizes[] = { 10, 20, 30 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(entries[i].offset, offsets[i]);
        EXPECT_EQ(entries[i].size, sizes[i]);
    }

    EXPECT_TRUE(read(makeMonolith({})).isEmpty());

    UnknownLength unknown(data, false);
    EXPECT_EQ(namesOf(WavetableMonolith::readTableOfContents(unknown, FrontendHandler::productName, WavetableMonolith::identityText)),
              namesOf(entries));
}

TEST(WavetableMonolith, AnotherHeaderOrADamagedTableGivesNoEntries)
{
    const auto good = makeMonolith({ "One", "Two" });
    const juce::String product = FrontendHandler::productName;
    const auto headerSize = product.getNumBytesAsUTF8() + 1 + juce::String(WavetableMonolith::identityText).getNumBytesAsUTF8() + 1;

    auto withCount = [&](int count) {
        juce::MemoryBlock b(good);
        juce::MemoryOutputStream little;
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

    // One entry that points past the data.
    juce::MemoryOutputStream out;
    out.write(product.toRawUTF8(), product.getNumBytesAsUTF8());
    out.writeByte(0);
    out.write(WavetableMonolith::identityText, strlen(WavetableMonolith::identityText));
    out.writeByte(0);
    out.writeInt(1);
    out.write("Far", 3);
    out.writeByte(0);
    out.writeInt64(4);
    out.writeInt64(100);
    out.write("12345678", 8);
    EXPECT_TRUE(read(out.getMemoryBlock()).isEmpty());
}

TEST(WavetableMonolith, TheWriterRefusesWhatTheReaderWouldNotTake)
{
    juce::MemoryOutputStream out;
    EXPECT_FALSE(WavetableMonolith::write(out, FrontendHandler::productName, WavetableMonolith::identityText, { "a", "b" },
                                          { juce::MemoryBlock() }))
        << "names and blocks differ in number";

    juce::MemoryOutputStream longName;
    EXPECT_FALSE(WavetableMonolith::write(longName, FrontendHandler::productName, WavetableMonolith::identityText,
                                          { juce::String::repeatedString("x", WavetableMonolith::maxTextBytes + 1) },
                                          { juce::MemoryBlock() }));
}
