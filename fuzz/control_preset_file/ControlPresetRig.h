#pragma once

// The interface script whose control presets the target reads, shared with the seed writer so
// that the seeds hold the parts this script stores.

#include "FuzzSupport.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <memory>
#include <optional>

namespace mivo::fuzz
{
/** A script whose presets go to a folder of the run, and whose preset collection holds what the
    target gives it. */
class PresetScriptProcessor : public JavascriptMidiProcessor
{
public:
    using JavascriptMidiProcessor::JavascriptMidiProcessor;

    juce::File getUserPresetFolder() const override { return folder; }
    juce::ValueTree getPresetCollection() const override { return collection; }

    juce::File folder;
    juce::ValueTree collection { "PresetCollection" };
};

/** The controls of the target's script: a knob, a button, a label kept in presets and a combo box. */
inline const char* controlPresetScript()
{
    return "const var Knob = Content.addKnob(\"Knob\", 0, 0);\n"
           "const var Button = Content.addButton(\"Button\", 0, 50);\n"
           "const var Label = Content.addLabel(\"Label\", 0, 100);\nLabel.set(\"saveInPreset\", true);\n"
           "const var Combo = Content.addComboBox(\"Combo\", 0, 150);\nCombo.set(\"items\", \"A\\nB\\nC\");\n";
}

/** A script of that id in the shared controller's MIDI chain, its init code given and its
    callbacks empty, compiled, its presets in the folder; null if it did not compile. The chain
    owns it. */
inline PresetScriptProcessor* addPresetScript(const juce::String& id, const juce::String& initCode, const juce::File& presetFolder)
{
    const auto script = initCode
                        + "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\n"
                          "function onTimer() {}\nfunction onControl(n, v) {}\n";

    auto& mc = getSharedController();
    auto* p = new PresetScriptProcessor(&mc, id);
    p->folder = presetFolder;
    p->folder.createDirectory();
    mc.getMainSynthChain()->getMidiChain()->getHandler()->add(p, nullptr);

    if (! p->splitScriptIntoSnippets(script))
        return nullptr;

    // Shared: a compile that outlives the wait still has its result to write to.
    auto compiled = std::make_shared<std::optional<bool>>();
    p->compileScript([compiled](const JavascriptProcessor::SnippetResult& r) { *compiled = r.r.wasOk(); });

    for (int i = 0; i < 1000 && ! compiled->has_value(); ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep(5);
    }

    return compiled->value_or(false) ? p : nullptr;
}

/** The id of the target's script. */
inline const char* controlPresetScriptId()
{
    return "FuzzPresetScript";
}
} // namespace mivo::fuzz
