#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include "toolkit/text/CheckedText.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace mivo::ValueTreeConverters
{
namespace
{
/** Replays juce::ValueTree::readFromStream over bounded bytes without building anything. Refuses
    counts that would make the reader allocate more than the data can back, deep nesting and
    text that is not valid UTF-8 (JUCE's decoder may step past the end of such text). */
class ValueTreeDataCheck
{
public:
    ValueTreeDataCheck(const void* d, size_t n, bool strictCheck)
        : data(static_cast<const uint8_t*>(d)), size(n), strict(strictCheck) {}

    bool check()
    {
        bool valid = false;
        return readTree(0, valid);
    }

private:
    static constexpr int maxDepth = 512;

    size_t remaining() const noexcept { return size - position; }

    uint8_t readByte() noexcept { return position < size ? data[position++] : 0; }

    void skip(size_t n) noexcept { position += std::min(n, remaining()); }

    // Mirrors InputStream::readCompressedInt; false for magnitudes the reader cannot negate safely.
    bool readCompressedInt(int& value) noexcept
    {
        value = 0;
        const auto sizeByte = readByte();

        if (sizeByte == 0)
            return true;

        const int numBytes = sizeByte & 0x7f;

        // JUCE's writer never makes a wider count; its reader takes one for damage.
        if (numBytes > 4)
            return false;

        if (remaining() < size_t(numBytes))
        {
            position = size;
            return ! strict;
        }

        uint32_t magnitude = 0;

        for (int i = 0; i < numBytes; ++i)
            magnitude |= uint32_t(data[position++]) << (8 * i);

        if (magnitude > uint32_t(std::numeric_limits<int>::max()))
            return false;

        value = (sizeByte & 0x80) != 0 ? -int(magnitude) : int(magnitude);
        return true;
    }

    static bool isValidUTF8(const uint8_t* text, size_t length) noexcept
    {
        return CheckedText::isValidUTF8(text, length);
    }

    // Mirrors InputStream::readString: up to a zero byte or the end; answers the text's length.
    // One pass: names and values are mostly short ASCII, where a memchr call costs more than the scan.
    bool readString(size_t& length) noexcept
    {
        const auto* start = data + position;
        const auto* end = data + size;
        auto* p = start;
        bool ascii = true;

        // Eight bytes at a time while they hold neither a zero byte nor a non-ASCII one.
        constexpr uint64_t ones = 0x0101010101010101ull, highBits = 0x8080808080808080ull;

        while (end - p >= 8)
        {
            uint64_t word;
            std::memcpy(&word, p, sizeof(word));

            if ((((word - ones) & ~word) | word) & highBits)
                break;

            p += 8;
        }

        while (p < end && *p != 0)
        {
            ascii = ascii && *p < 0x80;
            ++p;
        }

        length = size_t(p - start);
        position += p < end ? length + 1 : length;

        if (strict && p == end)
            return false; // no terminator: the stream was cut

        return ascii || isValidUTF8(start, length);
    }

    /** emptyBlock: set when the value is, or its array holds, a memory block of no bytes. */
    bool readVar(int depth, bool& emptyBlock)
    {
        int numBytes = 0;

        if (! readCompressedInt(numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        const auto payload = size_t(numBytes - 1);

        if (strict && payload >= remaining())
            return false; // the marker byte and the payload must both be there

        switch (readByte())
        {
            case 1: skip(4); return true;             // int
            case 2: case 3: return true;              // bools
            case 4: case 6: skip(8); return true;     // double, int64
            case 5:                                   // string
            {
                const auto length = std::min(payload, remaining());
                const auto* text = data + position;
                const auto* zero = static_cast<const uint8_t*>(std::memchr(text, 0, length));
                skip(length);
                return isValidUTF8(text, zero != nullptr ? size_t(zero - text) : length);
            }
            case 7:                                   // array
            {
                int count = 0;

                if (! readCompressedInt(count) || depth >= maxDepth)
                    return false;

                if (count > 0 && size_t(count) > remaining())
                    return false;

                for (int i = 0; i < count; ++i)
                    if (! readVar(depth + 1, emptyBlock))
                        return false;

                return true;
            }
            case 8:                                   // binary: the reader allocates before it reads
                if (payload > remaining())
                    return false;

                emptyBlock = emptyBlock || payload == 0;
                skip(payload);
                return true;

            default:
                skip(payload);
                return true;
        }
    }

    bool readTree(int depth, bool& isValidTree)
    {
        size_t typeLength = 0;

        if (! readString(typeLength))
            return false;

        isValidTree = typeLength > 0;

        if (! isValidTree)
            return true;

        int numProperties = 0;

        if (! readCompressedInt(numProperties))
            return false;

        if (numProperties < 0)
            return true;

        if (size_t(numProperties) > remaining())
            return false;

        // A repeated name makes the reader compare the two values, and JUCE compares two empty
        // memory blocks with memcmp on null pointers: such a repeat is refused.
        std::vector<std::pair<const uint8_t*, size_t>> namesWithEmptyBlocks;

        for (int i = 0; i < numProperties; ++i)
        {
            const auto* name = data + position;
            size_t nameLength = 0;

            if (! readString(nameLength))
                return false;

            bool emptyBlock = false;

            // JUCE's writer never makes an empty name; its reader takes one for damage.
            if (nameLength == 0 || ! readVar(depth, emptyBlock))
                return false;

            if (emptyBlock)
            {
                for (const auto& [other, otherLength] : namesWithEmptyBlocks)
                    if (otherLength == nameLength && std::memcmp(other, name, nameLength) == 0)
                        return false;

                namesWithEmptyBlocks.emplace_back(name, nameLength);
            }
        }

        int numChildren = 0;

        if (! readCompressedInt(numChildren))
            return false;

        // The reader reserves room for every child before reading one.
        if (numChildren > 0 && (size_t(numChildren) > remaining() || depth >= maxDepth))
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            bool childIsValid = false;

            if (! readTree(depth + 1, childIsValid))
                return false;

            if (! childIsValid)
                return true;
        }

        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool strict;
};
} // namespace

bool isSafeBinaryValueTree(const void* data, size_t numBytes, bool requireCompleteStream)
{
    if (numBytes == 0)
        return true;

    return data != nullptr && ValueTreeDataCheck(data, numBytes, requireCompleteStream).check();
}

juce::ValueTree readBinaryValueTree(const void* data, size_t numBytes)
{
    if (numBytes == 0 || ! isSafeBinaryValueTree(data, numBytes, true))
        return {};

    juce::MemoryInputStream in(data, numBytes, false);
    return juce::ValueTree::readFromStream(in);
}
} // namespace mivo::ValueTreeConverters
