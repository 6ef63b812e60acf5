#include "scripting/graphics/CompressedText.h"

#include "toolkit/compression/ZCompressor.h"

namespace mivo
{
juce::String CompressedText::decode(const juce::String& base64Data)
{
    juce::MemoryBlock compressed;

    if (base64Data.isEmpty() || ! compressed.fromBase64Encoding(base64Data) || compressed.isEmpty())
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
