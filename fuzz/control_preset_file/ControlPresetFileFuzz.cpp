// Input: the bytes of a control preset file in the user-preset folder of a script's content. A
// file that is a "Preset" is first given to Content.restoreAllControlsFromPreset through the
// script's preset collection; then Content.storeAllControlsAsPreset reads the file again and
// replaces or adds this script's part. A file that is no preset must keep its bytes; a preset
// must keep every other part as it was, hold the controls as the content exports them, and
// restore them.

#include "FuzzSupport.h"
#include "control_preset_file/ControlPresetRig.h"

#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ContentIds.h"
#include "toolkit/text/CheckedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* presetName = "Fuzz";

mivo::fuzz::PresetScriptProcessor& getRig()
{
    static const mivo::fuzz::ScopedRunFolder run;
    static auto* processor = [] {
        auto* p = mivo::fuzz::addPresetScript(mivo::fuzz::controlPresetScriptId(), mivo::fuzz::controlPresetScript(),
                                              run.folder.getChildFile("UserPresets"));
        MIVO_FUZZ_CHECK(p != nullptr && p->getScriptingContent()->getNumComponents() == 4);
        return p;
    }();

    return *processor;
}

void setValues(mivo::ScriptingApi::Content& content, double knob, const juce::String& label, int combo)
{
    content.getComponentWithName("Knob")->setValue(knob);
    content.getComponentWithName("Button")->setValue(knob > 0.5 ? 1 : 0);
    content.getComponentWithName("Label")->setValue(label);
    content.getComponentWithName("Combo")->setValue(combo);
}

juce::String valuesOf(mivo::ScriptingApi::Content& content)
{
    juce::String text;

    for (int i = 0; i < content.getNumComponents(); ++i)
        text << content.getComponent(i)->getName().toString() << "=" << content.getComponent(i)->getValue().toString() << "\n";

    return text;
}

juce::ValueTree throughXml(const juce::ValueTree& tree)
{
    return juce::ValueTree::fromXml(*tree.createXml());
}

/** Restores the controls from the preset as the collection holds it under its file name. */
void restoreFrom(mivo::fuzz::PresetScriptProcessor& processor, const juce::ValueTree& preset)
{
    auto entry = preset.createCopy();
    entry.setProperty(mivo::ContentIds::fileName, presetName, nullptr);
    processor.collection.removeAllChildren(nullptr);
    processor.collection.addChild(entry, -1, nullptr);

    mivo::ScopedScriptErrorCollector errors;
    processor.getScriptingContent()->restoreAllControlsFromPreset(presetName);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    auto& processor = getRig();
    auto& content = *processor.getScriptingContent();
    const auto file = processor.folder.getChildFile(juce::String(presetName) + ".xml");
    writeFile(file, data, size);

    const auto original = CheckedText::parseXmlFile(file);
    const bool isPreset = original != nullptr && original->hasTagName("Preset");
    setValues(content, 0.25, "kept", 2);

    // Whatever the file holds for this script, the controls take it; what they then hold is stored.
    if (isPreset)
        restoreFrom(processor, juce::ValueTree::fromXml(*original));

    const auto stored = valuesOf(content);
    auto expected = content.exportAsValueTree();
    expected.setProperty(ContentIds::processor, processor.getId(), nullptr);
    expected = throughXml(expected);
    bool written = false;

    {
        ScopedScriptErrorCollector errors;
        written = content.storeAllControlsAsPreset(file.getFileName());
    }

    if (! isPreset)
    {
        juce::MemoryBlock after;
        MIVO_FUZZ_CHECK(! written && file.loadFileAsData(after));
        MIVO_FUZZ_CHECK(after.getSize() == size && (size == 0 || std::memcmp(after.getData(), data, size) == 0));
        file.deleteFile();
        return 0;
    }

    MIVO_FUZZ_CHECK(written);
    const auto result = CheckedText::parseXmlFile(file);
    MIVO_FUZZ_CHECK(result != nullptr && result->hasTagName("Preset"));

    // This script's part is the first one of its id, or added at the end; the others stay.
    const auto before = juce::ValueTree::fromXml(*original);
    const auto after = juce::ValueTree::fromXml(*result);
    int mine = before.getNumChildren();

    for (int i = 0; i < before.getNumChildren(); ++i)
        if (before.getChild(i)[ContentIds::processor].toString() == processor.getId())
        {
            mine = i;
            break;
        }

    MIVO_FUZZ_CHECK(after.getNumChildren() == juce::jmax(before.getNumChildren(), mine + 1));

    for (int i = 0; i < after.getNumChildren(); ++i)
    {
        if (i != mine)
        {
            MIVO_FUZZ_CHECK(after.getChild(i).isEquivalentTo(throughXml(before.getChild(i))));
            continue;
        }

        // A part of another type keeps its type; what it holds is the content's state.
        juce::ValueTree part(expected.getType());
        part.copyPropertiesAndChildrenFrom(after.getChild(i), nullptr);
        MIVO_FUZZ_CHECK(part.isEquivalentTo(expected));
    }

    // The stored file brings the controls back.
    setValues(content, 0.75, "changed", 3);
    restoreFrom(processor, after);
    MIVO_FUZZ_CHECK(valuesOf(content) == stored);

    file.deleteFile();
    dispatchPendingMessages();
    return 0;
}
