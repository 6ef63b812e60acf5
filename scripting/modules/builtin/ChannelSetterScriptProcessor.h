/*
 * Writes one shared channel number into the current event from all three event callbacks. The
 * knob's thread stores the number and the audio thread loads it for each event, so a change
 * applies from the next event on.
 */
#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>

namespace mivo
{
/** "ChannelSetter": moves every note and controller event to the channel of its knob. */
class ChannelSetterScriptProcessor : public HardcodedScriptProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ChannelSetter"); }

    ChannelSetterScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "MIDI Channel Setter"; }
    juce::String getDescription() const override { return "Changes the MIDI channel of every incoming message."; }

protected:
    void onInit() override;
    void onNoteOn() override { setChannel(); }
    void onNoteOff() override { setChannel(); }
    // The base sends pitch bend and aftertouch here too, so they move along with the notes.
    void onController() override { setChannel(); }
    void onControl(ScriptComponent* c, const juce::var& value) override;

private:
    void setChannel() { getEvent()->setChannel(channel.load()); }

    ScriptingApi::Content::ScriptSlider* channelKnob = nullptr;
    // Atomic because onControl and the event callbacks run on different threads.
    std::atomic<int> channel { 1 };
};
} // namespace mivo
