#include "scripting/graphics/CompressedText.h"

#include "toolkit/compression/ZCompressor.h"
#include "toolkit/complex_data/SafeBase64.h"

namespace mivo
{
namespace
{
/** Compressed texts (shaders, drawings) of scripts are far smaller. */
constexpr size_t maxCompressedBytes = size_t(64) << 20;
} // namespace

juce::String CompressedText::decode(const juce::String& base64Data)
{
    juce::MemoryBlock compressed;

    // The byte count in the text is checked before anything is allocated for it.
    if (base64Data.isEmpty() || ! SafeBase64::decode(base64Data, maxCompressedBytes, compressed) || compressed.isEmpty())
        return {};

    juce::String text;
    zstd::ZCompressor<> compressor;

    try
    {
        if (compressor.expandToString(compressed, text).failed())
            return {};
    }
    catch (const juce::String&)
    {
        return {};
    }

    return text;
}

juce::String CompressedText::encode(const juce::String& text)
{
    juce::MemoryBlock compressed;
    zstd::ZCompressor<> compressor;

    if (compressor.compress(text, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}
} // namespace mivo
