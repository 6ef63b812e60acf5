#include "pools/PoolFrames.h"

#include <zstd.h>

namespace mivo::PoolFrames
{
namespace
{
struct Reader
{
    const juce::uint8* data;
    size_t size;
    size_t pos = 0;

    size_t remaining() const noexcept { return size - pos; }

    bool skip(size_t n) noexcept
    {
        if (n > remaining())
            return false;

        pos += n;
        return true;
    }

    bool readCompressedInt(int& value) noexcept
    {
        if (remaining() < 1)
            return false;

        auto sizeByte = data[pos++];

        if (sizeByte == 0)
        {
            value = 0;
            return true;
        }

        auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || numBytes > remaining())
            return false;

        juce::uint32 v = 0;

        for (size_t i = 0; i < numBytes; ++i)
            v |= (juce::uint32) data[pos + i] << (8 * i);

        pos += numBytes;
        value = (sizeByte & 0x80) ? -(int) v : (int) v;
        return true;
    }

    // A non-empty, zero-terminated text.
    bool readName() noexcept
    {
        auto start = pos;

        while (pos < size && data[pos] != 0)
            ++pos;

        if (pos >= size || pos == start)
            return false;

        ++pos;
        return true;
    }

    bool readVar(int depth) noexcept
    {
        if (depth > maxTreeDepth)
            return false;

        int numBytes = 0;

        if (!readCompressedInt(numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        if ((size_t) numBytes > remaining())
            return false;

        auto marker = data[pos++];
        auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case 1: return payload >= 4 && skip(4);          // int
            case 6:                                          // int64
            case 4: return payload >= 8 && skip(8);          // double
            case 2:
            case 3: return true;                             // bools
            case 7:                                          // array
            {
                int count = 0;

                if (!readCompressedInt(count) || count < 0 || (size_t) count > remaining())
                    return false;

                for (int i = 0; i < count; ++i)
                    if (!readVar(depth + 1))
                        return false;

                return true;
            }
            default: return skip(payload);                   // text, binary, undefined, unknown
        }
    }

    bool readTree(int depth) noexcept
    {
        if (depth > maxTreeDepth || !readName())
            return false;

        int numProps = 0;

        // Each property takes at least two bytes: a one-letter name and its terminator.
        if (!readCompressedInt(numProps) || numProps < 0 || (size_t) numProps > remaining() / 2)
            return false;

        for (int i = 0; i < numProps; ++i)
            if (!readName() || !readVar(depth + 1))
                return false;

        int numChildren = 0;

        if (!readCompressedInt(numChildren) || numChildren < 0 || (size_t) numChildren > remaining() / 2)
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (!readTree(depth + 1))
                return false;

        return true;
    }
};
} // namespace

bool isSafeValueTreeData(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    Reader r{ static_cast<const juce::uint8*>(data), numBytes };
    return r.readTree(0);
}

juce::ValueTree readValueTree(const void* data, size_t numBytes)
{
    if (!isSafeValueTreeData(data, numBytes))
        return {};

    return juce::ValueTree::readFromData(data, numBytes);
}

juce::Result compressValueTree(const juce::ValueTree& tree, juce::MemoryBlock& frame)
{
    juce::MemoryOutputStream raw;
    tree.writeToStream(raw);

    auto bound = ZSTD_compressBound(raw.getDataSize());
    juce::MemoryBlock out;

    try
    {
        out.setSize(bound);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail("Out of memory");
    }

    auto written = ZSTD_compress(out.getData(), out.getSize(), raw.getData(), raw.getDataSize(), 19);

    if (ZSTD_isError(written))
        return juce::Result::fail(ZSTD_getErrorName(written));

    out.setSize(written);
    frame = std::move(out);
    return juce::Result::ok();
}

juce::Result expandValueTree(const void* frame, size_t numBytes, juce::ValueTree& target)
{
    if (frame == nullptr || numBytes == 0)
        return juce::Result::fail("No compressed data");

    auto contentSize = ZSTD_getFrameContentSize(frame, numBytes);

    if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize == ZSTD_CONTENTSIZE_ERROR)
        return juce::Result::fail("Can't resolve content size");

    if (contentSize > maxExpandedSize)
        return juce::Result::fail("Expanded data too large");

    juce::MemoryBlock expanded;

    try
    {
        expanded.setSize((size_t) contentSize);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail("Out of memory");
    }

    auto result = ZSTD_decompress(expanded.getData(), expanded.getSize(), frame, numBytes);

    if (ZSTD_isError(result))
        return juce::Result::fail(ZSTD_getErrorName(result));

    if (result != contentSize)
        return juce::Result::fail("Creation from memory failed");

    auto tree = readValueTree(expanded.getData(), expanded.getSize());

    if (!tree.isValid())
        return juce::Result::fail("Creation from memory failed");

    target = tree;
    return juce::Result::ok();
}
} // namespace mivo::PoolFrames
