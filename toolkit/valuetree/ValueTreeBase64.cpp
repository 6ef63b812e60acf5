/*
 * Packs a value tree into compressed base-64 text and reads it back. Decoding checks the length
 * prefix before a buffer is sized from it, then limits the unpacked size chunk by chunk and parses
 * the bytes last. Each step that fails gives an invalid tree.
 */
#include "toolkit/valuetree/ValueTreeBase64.h"

#include "toolkit/valuetree/BinaryValueTreeCheck.h"

namespace mivo::ValueTreeBase64
{
namespace
{
// Upper bound of the bytes the characters can hold at six bits each: 8 characters give 8 * 6 / 8 +
// 1 = 7.
size_t base64Capacity(const juce::String& encodedBody)
{
    return (size_t) encodedBody.length() * 6 / 8 + 1;
}
} // namespace

juce::String encode(const juce::ValueTree& v)
{
    juce::MemoryOutputStream mos;

    {
        // Leaving this scope destroys the compressor, which flushes its last bytes into mos;
        // encoding mos earlier would cut the stream short.
        juce::GZIPCompressorOutputStream zos(mos, 9);
        v.writeToStream(zos);
    }

    return mos.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree decode(const juce::String& state, int maxBytes)
{
    const int dot = state.indexOfChar('.');

    if (dot <= 0)
        return {};

    const auto prefix = state.substring(0, dot);

    if (! prefix.containsOnly("0123456789") || prefix.length() > 10)
        return {};

    const auto claimed = prefix.getLargeIntValue();

    if (claimed <= 0 || claimed > maxBytes || (size_t) claimed > base64Capacity(state.substring(dot + 1)))
        return {};

    juce::MemoryBlock mb;

    if (! mb.fromBase64Encoding(state))
        return {};

    juce::MemoryInputStream compressed(mb, false);
    juce::GZIPDecompressorInputStream unzip(compressed);
    juce::MemoryBlock raw;

    {
        juce::MemoryOutputStream out(raw, false);
        char chunk[8192];

        while (! unzip.isExhausted())
        {
            const int n = unzip.read(chunk, (int) sizeof(chunk));

            if (n <= 0)
                break;

            // Tested before the write, so a small text that expands enormously never grows out
            // beyond maxBytes.
            if ((int64_t) out.getDataSize() + n > maxBytes)
                return {};

            out.write(chunk, (size_t) n);
        }
    }

    if (raw.getSize() == 0)
        return {};

    return ValueTreeConverters::readBinaryValueTree(raw.getData(), raw.getSize());
}
} // namespace mivo::ValueTreeBase64
