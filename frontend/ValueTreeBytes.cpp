/*
 * Writes a value tree depth first into a memory block: a type name, a property count with name and
 * value pairs, then a child count with the children in the same form. append makes a temporary
 * Writer that walks the tree, and the writing methods take their space from reserve, which hands
 * it out at a running end position. While the walk runs the block is larger than its contents; the
 * Writer cuts it to the written size when it is destroyed, so the block must not be read before
 * that.
 */
#include "frontend/ValueTreeBytes.h"

#include <algorithm>
#include <cstring>

#if JUCE_STRING_UTF_TYPE != 8
 #error "texts are copied as the UTF-8 bytes the strings hold"
#endif

namespace mivo
{
namespace
{
// The markers JUCE's var writes before each kind of value.
constexpr juce::uint8 intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4, textMarker = 5, int64Marker = 6;

class Writer
{
public:
    // Starts at the block's present end, so bytes already in it stay in front of the tree.
    explicit Writer(juce::MemoryBlock& b) : block(b), size(b.getSize()), capacity(b.getSize()) {}

    ~Writer() { block.setSize(size); }

    void tree(const juce::ValueTree& t)
    {
        // An invalid tree is written as one without a name, properties or children, as JUCE does.
        if (! t.isValid())
        {
            // The empty name is one zero byte and each zero count another: three zero bytes in
            // all.
            text({});
            compressedInt(0);
            compressedInt(0);
            return;
        }

        text(t.getType().toString());

        const int numProperties = t.getNumProperties();
        compressedInt(numProperties);

        for (int i = 0; i < numProperties; ++i)
        {
            const auto name = t.getPropertyName(i);
            text(name.toString());
            value(t.getProperty(name));
        }

        const int numChildren = t.getNumChildren();
        compressedInt(numChildren);

        for (int i = 0; i < numChildren; ++i)
            tree(t.getChild(i));
    }

private:
    // The pointer holds until the next reserve, since growing may move the block's data.
    char* reserve(size_t n)
    {
        if (size + n > capacity)
        {
            // From an empty block the first byte takes 1024 bytes, and the next growth gives at
            // least 3072.
            capacity = std::max(size + n, capacity * 2 + 1024);
            block.setSize(capacity);
        }

        auto* p = static_cast<char*>(block.getData()) + size;
        size += n;
        return p;
    }

    void bytes(const void* data, size_t n)
    {
        if (n > 0)
            std::memcpy(reserve(n), data, n);
    }

    void byte(juce::uint8 b) { *reserve(1) = (char) b; }

    template <typename Integer>
    void littleEndian(Integer value)
    {
        const auto v = juce::ByteOrder::swapIfBigEndian(value);
        bytes(&v, sizeof(v));
    }

    // A count byte, then that many value bytes, lowest first; the count's top bit is the sign. 300
    // becomes 02 2C 01, -1 becomes 81 01, and 0 is a single zero byte.
    void compressedInt(int value)
    {
        auto un = value < 0 ? (unsigned int) -value : (unsigned int) value;
        juce::uint8 data[5];
        int num = 0;

        while (un > 0)
        {
            data[++num] = (juce::uint8) un;
            un >>= 8;
        }

        data[0] = (juce::uint8) num;

        if (value < 0)
            data[0] |= 0x80;

        bytes(data, (size_t) num + 1);
    }

    /** The number of bytes of an ASCII text, or -1 for any other (JUCE counts those by decoding
        each character, which differs from the bytes for malformed UTF-8). */
    static std::ptrdiff_t asciiLength(const juce::String& s)
    {
        const auto* p = reinterpret_cast<const juce::uint8*>(s.toRawUTF8());
        juce::uint8 highBits = 0;
        std::ptrdiff_t n = 0;

        for (; p[n] != 0; ++n)
            highBits |= p[n];

        // One byte of 0x80 or more sets the top bit of highBits, so a single test judges the whole
        // text.
        return highBits < 0x80 ? n : -1;
    }

    /** A name: the text's bytes, as many as JUCE counts, and a terminating zero. */
    void text(const juce::String& s)
    {
        const auto n = asciiLength(s);
        bytes(s.toRawUTF8(), (n >= 0 ? (size_t) n : s.getNumBytesAsUTF8()) + 1);
    }

    void value(const juce::var& v)
    {
        if (v.isString())
        {
            // A text value is written as JUCE re-encodes it; for ASCII those are the bytes it holds.
            const auto s = v.toString();
            const auto n = asciiLength(s);
            const auto length = (n >= 0 ? (size_t) n : s.getNumBytesAsUTF8()) + 1;
            // The announced size counts the marker and the terminating zero: "ab" becomes 01 04 05
            // 61 62 00.
            compressedInt((int) (length + 1));
            byte(textMarker);

            if (n >= 0)
            {
                bytes(s.toRawUTF8(), length);
            }
            else
            {
                auto* dest = reserve(length);
                // Fresh room in the block is not cleared, so this defines the bytes that the
                // re-encoding may leave unfilled.
                std::memset(dest, 0, length);
                s.copyToUTF8(dest, length);
            }
        }
        else if (v.isInt())
        {
            // The marker and four value bytes; the eight-byte kinds below announce 9.
            compressedInt(5);
            byte(intMarker);
            littleEndian((juce::int32) (int) v);
        }
        else if (v.isBool())
        {
            compressedInt(1);
            byte((bool) v ? trueMarker : falseMarker);
        }
        else if (v.isDouble())
        {
            const double d = v;
            juce::int64 bits;
            // The double's bits go through an integer so that the same byte order swap serves
            // both.
            std::memcpy(&bits, &d, sizeof(bits));
            compressedInt(9);
            byte(doubleMarker);
            littleEndian(bits);
        }
        else if (v.isInt64())
        {
            compressedInt(9);
            byte(int64Marker);
            littleEndian((juce::int64) v);
        }
        else
        {
            // JUCE puts the size and marker in front itself, so none are added here.
            juce::MemoryOutputStream out;
            v.writeToStream(out);
            bytes(out.getData(), out.getDataSize());
        }
    }

    juce::MemoryBlock& block;
    size_t size, capacity;
};
} // namespace

void ValueTreeBytes::append(const juce::ValueTree& tree, juce::MemoryBlock& block)
{
    Writer(block).tree(tree);
}
} // namespace mivo
