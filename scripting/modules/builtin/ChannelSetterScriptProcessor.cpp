/*
 * Builds the one channel knob and copies its value into the atomic that the event callbacks read,
 * so they never touch the component.
 */
#include "scripting/modules/builtin/ChannelSetterScriptProcessor.h"

namespace mivo
{
ChannelSetterScriptProcessor::ChannelSetterScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    setEventCallbacks(NoteOnCallback | NoteOffCallback | ControllerCallback);
    runOnInit();
}

void ChannelSetterScriptProcessor::onInit()
{
    getContent()->setHeight(50);

    channelKnob = add<ScriptingApi::Content::ScriptSlider>("channelNumber", 0, 0);
    channelKnob->set("text", "MIDI Channel");
    channelKnob->setRange(1, 16, 1);

    // A restore runs onInit again, so this default holds only until the base calls onControl with
    // the restored knob value.
    channel.store(1);
}

void ChannelSetterScriptProcessor::onControl(ScriptComponent* c, const juce::var& value)
{
    if (c == channelKnob)
        channel.store((int) (double) value);
}
} // namespace mivo
