#pragma once

#include "frontend/FrontendProcessor.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <memory>

namespace mivo::test
{
/** An interface with one control of each kind that publishes itself to the host, and one that does
    not: Mode (combo box A/B/C), Power (button, "Power Switch"), Amount (knob 0..10 in 0.1 dB steps)
    and Wide (knob -10..10, its middle at -1); `calls` and `lastValue` for a control callback to
    count in, as countAmountControl does for Amount. */
inline const juce::String pluginControlsScript = R"(
Content.makeFrontInterface(600, 300);
const var Hidden = Content.addKnob("Hidden", 0, 0);
const var Mode = Content.addComboBox("Mode", 0, 0);
Mode.set("items", "A\nB\nC");
Mode.set("isPluginParameter", true);
const var Power = Content.addButton("Power", 0, 0);
Power.set("isPluginParameter", true);
Power.set("pluginParameterName", "Power Switch");
const var Amount = Content.addKnob("Amount", 0, 0);
Amount.set("min", 0);
Amount.set("max", 10);
Amount.set("stepSize", 0.1);
Amount.set("suffix", " dB");
Amount.set("isPluginParameter", true);
const var Wide = Content.addKnob("Wide", 0, 0);
Wide.set("min", -10);
Wide.set("max", 10);
Wide.set("middlePosition", -1);
Wide.set("isPluginParameter", true);
var calls = 0;
var lastValue = -1;
)";

inline const juce::String countAmountControl = "if (number == Amount) { calls = calls + 1; lastValue = value; }";

/** A product whose module tree holds an interface script processor "Interface" with the given
    onInit and onControl bodies; the plug-in compiles it while it is created, as it does the
    product's own interface. */
struct InterfaceProduct
{
    explicit InterfaceProduct(const juce::String& onInit, const juce::String& onControl = {})
    {
        FrontendProcessor source;
        auto* chain = source.getMainSynthChain();
        auto* script = new JavascriptMidiProcessor(&source, "Interface");
        chain->getMidiChain()->getHandler()->add(script, nullptr);
        script->splitScriptIntoSnippets(onInit + "\nfunction onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\n"
                                                 "function onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                                 "function onControl(number, value)\n{\n" + onControl + "\n}\n");
        moduleTree = chain->exportAsValueTree();
    }

    std::unique_ptr<FrontendProcessor> create() const
    {
        const juce::ValueTree noFiles("ExternalFiles");
        return std::make_unique<FrontendProcessor>(moduleTree, nullptr, nullptr, nullptr, nullptr, &noFiles);
    }

    static JavascriptMidiProcessor* interfaceOf(FrontendProcessor& p)
    {
        return dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(p.getMainSynthChain(), "Interface"));
    }

    juce::ValueTree moduleTree;
};
} // namespace mivo::test
