#include "modules/synths/wavetable/WavetableMonolith.h"

#include <cstring>
#include <limits>

namespace mivo
{
namespace
{
/** A zero-terminated UTF-8 text of at most maxBytes bytes; false when the stream ends first or the
    text is longer (juce's own reader would take a whole garbage file into memory). */
bool readBoundedText (juce::InputStream& input, juce::String& text)
{
    char buffer[WavetableMonolith::maxTextBytes + 1];

    for (int i = 0; i <= WavetableMonolith::maxTextBytes; ++i)
    {
        if (input.read (buffer + i, 1) != 1)
            return false;

        if (buffer[i] == 0)
        {
            if (! juce::CharPointer_UTF8::isValidString (buffer, i))
                return false;

            // JUCE takes overlong sequences as valid but counts their characters shorter, so a
            // name must encode back to the very bytes it came from.
            text = juce::String::fromUTF8 (buffer, i);
            return text.getNumBytesAsUTF8() == (size_t) i && std::memcmp (text.toRawUTF8(), buffer, (size_t) i) == 0;
        }
    }

    return false;
}

bool readInt64 (juce::InputStream& input, juce::int64& value)
{
    char bytes[8];

    if (input.read (bytes, 8) != 8)
        return false;

    value = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes);
    return true;
}
} // namespace

juce::Array<WavetableMonolith::Entry> WavetableMonolith::readTableOfContents (juce::InputStream& input,
                                                                              const juce::String& productName,
                                                                              const juce::String& identity)
{
    juce::String product, id;

    if (! readBoundedText (input, product) || product != productName)
        return {};

    if (! readBoundedText (input, id) || id != identity)
        return {};

    char countBytes[4];

    if (input.read (countBytes, 4) != 4)
        return {};

    const auto count = (int) juce::ByteOrder::littleEndianInt (countBytes);

    if (count < 0 || count > maxNumEntries)
        return {};

    juce::Array<Entry> entries;

    for (int i = 0; i < count; ++i)
    {
        Entry e;

        if (! readBoundedText (input, e.name) || ! readInt64 (input, e.offset) || ! readInt64 (input, e.size))
            return {};

        if (e.offset < 0 || e.size < 0 || e.offset > std::numeric_limits<juce::int64>::max() - e.size)
            return {};

        entries.add (e);
    }

    // Every entry must lie inside the data that follows the table, when the length is known.
    const auto total = input.getTotalLength();

    if (total >= 0)
    {
        const auto dataSize = total - input.getPosition();

        for (const auto& e : entries)
            if (e.offset + e.size > dataSize)
                return {};
    }

    return entries;
}

bool WavetableMonolith::write (juce::OutputStream& output, const juce::String& productName, const juce::String& identity,
                               const juce::StringArray& names, const juce::Array<juce::MemoryBlock>& blocks)
{
    if (names.size() != blocks.size() || names.size() > maxNumEntries)
        return false;

    auto writeText = [&output] (const juce::String& t) {
        const auto size = std::strlen (t.toRawUTF8());
        return size <= (size_t) maxTextBytes && output.write (t.toRawUTF8(), size) && output.writeByte (0);
    };

    if (! writeText (productName) || ! writeText (identity) || ! output.writeInt (names.size()))
        return false;

    juce::int64 offset = 0;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto size = (juce::int64) blocks.getReference (i).getSize();

        if (! writeText (names[i]) || ! output.writeInt64 (offset) || ! output.writeInt64 (size))
            return false;

        offset += size;
    }

    for (const auto& b : blocks)
        if (! output.write (b.getData(), b.getSize()))
            return false;

    return true;
}
} // namespace mivo
