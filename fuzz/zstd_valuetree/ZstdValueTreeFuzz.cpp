// Input: mode byte, then the data. The mode byte (value mod 10) picks the path:
// 0-3 expand a zstd frame with the dictionary compressor (to a text, to a tree with the preset
// and the user-preset dictionaries, in place with the sample-map dictionary); 4 reads the data
// with the checked value-tree reader, and checks that the one-pass reader accepts what the check
// accepts in either mode and builds JUCE's tree; 5 reads only complete streams and checks that
// compressing and expanding the tree gives it back; 6 converts the data to a tree through the
// compressor's own reader (4 and 6 write the tree as XML and binary again); 7 and 8 compress the
// data (as a block, as a text) and check that expanding gives it back; 9 expands a frame to a
// block and converts the data to a block.

#include "FuzzSupport.h"

#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <cstring>

namespace
{
void check(bool condition)
{
    // A round trip that loses data is a finding of its own.
    if (! condition)
        __builtin_trap();
}

juce::MemoryBlock binaryOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

void writeBothWays(const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    juce::MemoryOutputStream binary;
    tree.writeToStream(binary);
    // As the engine writes trees as text: non-finite numbers made finite first.
    if (auto xml = mivo::ValueTreeConverters::createFiniteXml(tree))
        juce::ignoreUnused(xml->toString());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    // The product installs its dictionaries at start; frames written with them name them.
    installProductDictionaries();

    const auto input = splitMode(data, size);
    const juce::MemoryBlock block(input.data, input.size);

    switch (input.mode % 10)
    {
        case 0: { juce::String out; zstd::ZCompressor<JavascriptDictionaryProvider> c; c.expand(block, out); break; }
        case 1: { juce::ValueTree out; zstd::ZCompressor<PresetDictionaryProvider> c; c.expand(block, out); writeBothWays(out); break; }
        case 2: { juce::ValueTree out; zstd::ZCompressor<UserPresetDictionaryProvider> c; c.expand(block, out); writeBothWays(out); break; }
        case 3: { auto copy = block; zstd::ZCompressor<SampleMapDictionaryProvider> c; c.expandInplace(copy); break; }
        case 4:
        {
            writeBothWays(ValueTreeConverters::readBinaryValueTree(input.data, input.size));

            // The one-pass reader answers as the check does in either mode, and builds JUCE's tree.
            for (const bool strict : { false, true })
            {
                juce::ValueTree tree;
                const bool accepted = ValueTreeConverters::readBinaryValueTreeIfSafe(input.data, input.size, tree, strict);
                check(accepted == ValueTreeConverters::isSafeBinaryValueTree(input.data, input.size, strict));
                check(accepted || ! tree.isValid());

                if (accepted && tree.isValid())
                {
                    juce::MemoryInputStream in(input.data, input.size, false);
                    check(binaryOf(tree) == binaryOf(juce::ValueTree::readFromStream(in)));
                }
            }

            break;
        }
        case 5:
        {
            if (! ValueTreeConverters::isSafeBinaryValueTree(input.data, input.size, true))
                break;

            const auto tree = ValueTreeConverters::readBinaryValueTree(input.data, input.size);

            if (! tree.isValid())
                break;

            zstd::ZCompressor<PresetDictionaryProvider> c;
            juce::MemoryBlock compressed;
            juce::ValueTree back;

            // Compared in their binary form: a NaN equals nothing, and JUCE compares two empty
            // memory blocks with memcmp on null pointers.
            if (c.compress(tree, compressed).wasOk() && c.expand(compressed, back).wasOk())
                check(binaryOf(back) == binaryOf(tree));

            break;
        }
        case 6: { juce::ValueTree out; zstd::ZCompressor<> c; c.convert(block, out); writeBothWays(out); break; }
        case 7:
        {
            zstd::ZCompressor<> c;
            juce::MemoryBlock compressed, back;

            if (c.compress(block, compressed).wasOk() && c.expand(compressed, back).wasOk())
                check(back.getSize() == block.getSize()
                      && (block.isEmpty() || std::memcmp(back.getData(), block.getData(), block.getSize()) == 0));

            break;
        }
        case 8:
        {
            const auto text = toText(input.data, input.size);
            zstd::ZCompressor<UserPresetDictionaryProvider> c;
            juce::MemoryBlock compressed;
            juce::String back;

            // Engine strings hold valid UTF-8; bytes that are none do not survive becoming one.
            // The stored bytes are measured themselves: JUCE counts an overlong zero ("c0 80") as
            // the end of the text, so its byte count says nothing about them.
            const auto* raw = text.toRawUTF8();

            if (! CheckedText::isValidUTF8(raw, std::strlen(raw)))
                break;

            if (c.compress(text, compressed).wasOk() && c.expand(compressed, back).wasOk())
                check(back == text);

            break;
        }
        case 9:
        {
            zstd::ZCompressor<> c;
            juce::MemoryBlock expanded, converted;
            c.expand(block, expanded);
            c.convert(block, converted);
            break;
        }
        default: break;
    }

    return 0;
}
