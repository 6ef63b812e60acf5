#pragma once

#include "modules/midi/builtin/HardcodedScriptProcessor.h"

namespace mivo
{
/** "CCSwapper": exchanges the controller numbers of its two knobs. Pitch bend (128) and
    aftertouch (129) never match a knob. */
class CCSwapper : public HardcodedScriptProcessor
{
public:
    static juce::Identifier getTypeName() { return "CCSwapper"; }

    CCSwapper(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "CC Swapper"; }
    juce::String getDescription() const override { return "Swaps two control change numbers."; }

protected:
    void onInit() override;
    void onController() override;

private:
    ScriptingApi::Content::ScriptSlider* firstKnob = nullptr;
    ScriptingApi::Content::ScriptSlider* secondKnob = nullptr;
};
} // namespace mivo
