// Input: mode byte, then the data. Value mod 4 of the mode: 0 the text of a compressed tree read
// by the user-preset compressor (what reads back must write a text that reads back the same),
// 1 a binary preset tree and 3 the XML of a preset file, each turned into the script object a
// pre-load callback edits and back (bit 2: with packed values unpacked), 2 the "data" text of a
// component unpacked and packed again for every component type.

#include "FuzzSupport.h"

#include "toolkit/valuetree/ValueTreeConverters.h"
#include "scripting/objects/UserPresetScriptData.h"
#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}

juce::MemoryBlock binaryOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

void throughScriptObject(const juce::ValueTree& preset, bool expand)
{
    if (! preset.isValid())
        return;

    const auto object = mivo::UserPresetScriptData::presetToScriptObject(preset, expand);
    const auto back = mivo::UserPresetScriptData::scriptObjectToPreset(preset, object, expand);
    check(back.isValid() && back.getType() == preset.getType());

    // The states always end the tree, the content children are all controls.
    check(back.getNumChildren() >= 3);
    check(back.getChild(back.getNumChildren() - 1).hasType("MPEData"));

    // A second pass starts from what a preset looks like after the first.
    mivo::UserPresetScriptData::scriptObjectToPreset(back, mivo::UserPresetScriptData::presetToScriptObject(back, expand), expand);
}

void compressedText(const juce::String& text)
{
    zstd::ZCompressor<mivo::UserPresetDictionaryProvider> compressor;
    juce::ValueTree tree("Untouched");

    if (compressor.expandStringToValueTree(text, tree).failed())
    {
        check(tree.hasType("Untouched"));
        return;
    }

    juce::String again;
    juce::ValueTree back;
    check(compressor.compressValueTreeToString(tree, again).wasOk());
    check(compressor.expandStringToValueTree(again, back).wasOk());
    check(binaryOf(back) == binaryOf(tree));
}

void componentData(const juce::String& text)
{
    for (auto* type : { "ScriptTable", "ScriptSliderPack", "ScriptAudioWaveform", "ScriptSlider" })
    {
        juce::ValueTree component("Control");
        component.setProperty("type", type, nullptr);

        const auto unpacked = mivo::ValueTreeConverters::convertStringToComplexData(text, component);
        const auto packed = mivo::ValueTreeConverters::convertComplexDataToString(unpacked, component);
        mivo::ValueTreeConverters::convertStringToComplexData(packed, component);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();
    installProductDictionaries();

    const auto input = splitMode(data, size);
    const bool expand = (input.mode & 4) != 0;

    switch (input.mode % 4)
    {
        case 0: compressedText(toText(input.data, input.size)); break;
        case 1: throughScriptObject(mivo::ValueTreeConverters::readBinaryValueTree(input.data, input.size), expand); break;
        case 2: componentData(toText(input.data, input.size)); break;
        default:
            // As the preset reader parses a file: through the checked entry, never JUCE's parser alone.
            if (auto xml = mivo::CheckedText::parseXml(toText(input.data, input.size)))
                throughScriptObject(juce::ValueTree::fromXml(*xml), expand);
            break;
    }

    return 0;
}
