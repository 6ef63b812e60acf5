/*
 * Parses an OSC datagram by recursive descent and builds JUCE message and bundle objects from
 * parts that passed their checks. read() tests the packet size and starts readElement(), which
 * picks a message or a bundle by the first byte; a bundle calls readElement() again for its
 * contents. All levels share one read position, and each gets the end of its own element as the
 * limit. The first failure stores its reason, and false travels up through the callers to read(),
 * which returns the text without an element.
 */
#include "dsp_network/routing/OSCPacketReader.h"

#include <cstring>

namespace scriptnode::routing
{
namespace
{
/** Reads one packet front to back; every read checks its room first. */
class OSCPacketParser
{
public:
    explicit OSCPacketParser (const uint8_t* d) : data (d) {}

    bool readElement (size_t end, int depth, std::optional<juce::OSCBundle::Element>& result)
    {
        if (pos >= end)
            return fail ("empty OSC element");

        if (data[pos] == '/')
        {
            std::optional<juce::OSCMessage> m;

            if (! readMessage (end, m))
                return false;

            result.emplace (*m);
            return true;
        }

        if (data[pos] == '#')
        {
            std::optional<juce::OSCBundle> b;

            if (! readBundle (end, depth, b))
                return false;

            result.emplace (*b);
            return true;
        }

        return fail ("an OSC element starts with neither '/' nor '#'");
    }

    juce::String error;

private:
    // Returns false so that a check can fail in one statement. The first reason is kept, since it
    // is the one closest to the cause.
    bool fail (const char* why)
    {
        if (error.isEmpty())
            error = why;

        return false;
    }

    /** A zero-terminated string padded with zeros to four bytes, inside [pos, end). */
    bool readRawString (size_t end, const char*& text, size_t& length)
    {
        const auto* start = data + pos;
        // The search stops at the element's end, so a string that lacks its zero cannot borrow one
        // from the next element.
        const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, end - pos));

        if (zero == nullptr)
            return fail ("an OSC string has no terminating zero");

        length = (size_t) (zero - start);
        // Adding 4 before rounding down leaves room for at least one zero: length 5 takes 8 bytes,
        // and length 8 takes 12.
        const size_t padded = (length + 4) & ~(size_t) 3;

        // Compared with the remaining room rather than as pos + padded, which could wrap. pos
        // never exceeds end, so the subtraction is sound.
        if (padded > end - pos)
            return fail ("an OSC string's padding runs past its element");

        for (size_t i = length; i < padded; ++i)
            if (start[i] != 0)
                return fail ("an OSC string's padding is not zero");

        text = reinterpret_cast<const char*> (start);
        pos += padded;
        return true;
    }

    bool readText (size_t end, juce::String& result)
    {
        const char* text = nullptr;
        size_t length = 0;

        if (! readRawString (end, text, length))
            return false;

        if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
            return fail ("an OSC string is not UTF-8");

        result = juce::String::fromUTF8 (text, (int) length);
        return true;
    }

    bool readWord (size_t end, uint32_t& word)
    {
        if (end - pos < 4)
            return fail ("an OSC value runs past its element");

        word = juce::ByteOrder::bigEndianInt (data + pos);
        pos += 4;
        return true;
    }

    bool readArgument (size_t end, char tag, juce::OSCMessage& m)
    {
        uint32_t word = 0;

        switch (tag)
        {
            case 'i':
                if (! readWord (end, word))
                    return false;

                // The bits are kept as they are: 0xFFFFFFFF arrives as -1.
                m.addInt32 ((juce::int32) word);
                return true;

            case 'f':
            {
                if (! readWord (end, word))
                    return false;

                float f;
                // Copies the bits into the float; a cast would convert the number instead. The
                // word 0x3F800000 becomes 1.0.
                std::memcpy (&f, &word, sizeof (f));
                m.addFloat32 (f);
                return true;
            }

            case 's':
            {
                juce::String s;

                if (! readText (end, s))
                    return false;

                m.addString (s);
                return true;
            }

            case 'b':
            {
                if (! readWord (end, word))
                    return false;

                const size_t blobSize = (size_t) word;
                // A blob needs no terminating zero, so 8 bytes stay 8 and 5 bytes take 8. With a
                // 32-bit size_t a huge size would wrap to a small padded value, which is why the
                // word itself is tested as well.
                const size_t padded = (blobSize + 3) & ~(size_t) 3;

                if (word > 0x7fffffffu || padded > end - pos)
                    return fail ("an OSC blob runs past its element");

                for (size_t i = blobSize; i < padded; ++i)
                    if (data[pos + i] != 0)
                        return fail ("an OSC blob's padding is not zero");

                m.addBlob (juce::MemoryBlock (data + pos, blobSize));
                pos += padded;
                return true;
            }

            case 'r':
                if (! readWord (end, word))
                    return false;

                m.addColour (juce::OSCColour::fromInt32 (word));
                return true;

            default: return fail ("an OSC type tag is not one of i, f, s, b and r");
        }
    }

    bool readMessage (size_t end, std::optional<juce::OSCMessage>& result)
    {
        const char* address = nullptr;
        size_t addressLength = 0;

        if (! readRawString (end, address, addressLength))
            return false;

        if (! OSCPacketReader::isValidAddressPattern (address, addressLength))
            return fail ("an OSC address holds characters outside printable ASCII, a space or '#'");

        const char* tags = nullptr;
        size_t numTags = 0;

        // The position is compared with the end before the byte is read. An address without a type
        // tag string is refused, even though a message without arguments is fine: its tag string
        // is just ",".
        if (pos >= end || data[pos] != ',')
            return fail ("an OSC message has no type tag string");

        if (! readRawString (end, tags, numTags))
            return false;

        try
        {
            // Checked above: JUCE's tokeniser gets only what it accepts.
            result.emplace (juce::OSCAddressPattern (juce::String (juce::CharPointer_ASCII (address), addressLength)));
        }
        catch (const juce::OSCException& e)
        {
            error = e.description;
            return false;
        }

        // Index 0 is the comma. The arguments follow in tag order, and each call moves pos to the
        // start of the next one.
        for (size_t i = 1; i < numTags; ++i)
            if (! readArgument (end, tags[i], *result))
                return false;

        // Left-over bytes mean that tags and data disagree. In a bundle they would also shift the
        // next element's size word.
        if (pos != end)
            return fail ("an OSC message does not fill its element");

        return true;
    }

    bool readBundle (size_t end, int depth, std::optional<juce::OSCBundle>& result)
    {
        // The outermost bundle has depth 0, so depths 0 to 15 pass and the seventeenth nested
        // level is refused. This bounds the recursion through readElement().
        if (depth >= OSCPacketReader::maxBundleDepth)
            return fail ("OSC bundles nest too deep");

        const char* text = nullptr;
        size_t length = 0;

        if (! readRawString (end, text, length))
            return false;

        if (length != 7 || std::memcmp (text, "#bundle", 7) != 0)
            return fail ("an OSC bundle does not start with \"#bundle\"");

        uint32_t high = 0, low = 0;

        if (! readWord (end, high) || ! readWord (end, low))
            return false;

        // The 64-bit time tag arrives as two big-endian words, the upper half first. The cast
        // comes before the shift, because shifting a 32-bit value by 32 is undefined.
        result.emplace (juce::OSCTimeTag ((juce::uint64) (((juce::uint64) high << 32) | low)));

        while (pos < end)
        {
            uint32_t elementSize = 0;

            if (! readWord (end, elementSize))
                return false;

            // Multiples of four keep the position aligned for the following strings and words, and
            // the last test keeps the inner end within the outer one.
            if (elementSize == 0 || elementSize % 4 != 0 || elementSize > end - pos)
                return fail ("an OSC bundle element's size does not fit its bundle");

            std::optional<juce::OSCBundle::Element> element;

            // On success the element has used its size exactly, so pos stands at the next size
            // word or at the bundle's end. A bundle with no elements is accepted.
            if (! readElement (pos + elementSize, depth + 1, element))
                return false;

            result->addElement (*element);
        }

        return true;
    }

    const uint8_t* data;
    size_t pos = 0;
};
} // namespace

bool OSCPacketReader::isValidAddressPattern (const char* text, size_t length) noexcept
{
    if (text == nullptr || length == 0 || text[0] != '/')
        return false;

    // Letters, digits and wildcard characters such as '*' pass; control characters, DEL and bytes
    // above 127 do not.
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = (unsigned char) text[i];

        if (c <= ' ' || c > '~' || c == '#')
            return false;
    }

    return true;
}

OSCPacketReader::Result OSCPacketReader::read (const void* data, size_t size)
{
    Result r;

    // A null pointer and an empty packet get the same error text as a bad size.
    if (data == nullptr || size == 0 || size % 4 != 0)
    {
        r.error = "an OSC packet's size is not a multiple of four bytes";
        return r;
    }

    OSCPacketParser parser (static_cast<const uint8_t*> (data));

    if (! parser.readElement (size, 0, r.element))
    {
        // wasOk() looks at the element alone, so a refused packet must leave it empty.
        r.element.reset();
        r.error = parser.error;
    }

    return r;
}
} // namespace scriptnode::routing
