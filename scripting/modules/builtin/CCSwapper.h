#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>

namespace mivo
{
/** "CCSwapper": exchanges the controller numbers of its two knobs. Pitch bend (128) and
    aftertouch (129) never match a knob. */
class CCSwapper : public HardcodedScriptProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("CCSwapper"); }

    CCSwapper(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "CC Swapper"; }
    juce::String getDescription() const override { return "Swaps two control change numbers."; }

    /** Controllers are swapped right here: the swap reads and writes only the event, so the base's
        callback bookkeeping is spared. Every other event goes through the base. */
    void processMivoEvent(MivoEvent& e) override;

protected:
    void onInit() override;
    void onControl(ScriptComponent* c, const juce::var& value) override;

private:
    ScriptingApi::Content::ScriptSlider* firstKnob = nullptr;
    ScriptingApi::Content::ScriptSlider* secondKnob = nullptr;

    // The knob values as the last control change left them: every change of a control runs
    // onControl, and the audio thread reads plain numbers instead of the controls' values.
    std::atomic<double> first { 0.0 }, second { 0.0 };
};
} // namespace mivo
