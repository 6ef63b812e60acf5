#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>
#include <bitset>

namespace mivo
{
/** "MidiMuter": swallows note-ons while "ignoreButton" is on. With "fixStuckNotes" on, the
    note-off of a key pressed before the muting still passes, so no note hangs. */
class MuteAllScriptProcessor : public HardcodedScriptProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("MidiMuter"); }

    MuteAllScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "MidiMuter"; }
    juce::String getDescription() const override { return "Mutes the incoming note-on messages, but leaves everything else through."; }

    bool isKeyHeld(int note) const noexcept { return juce::isPositiveAndBelow(note, 128) && heldKeys.test((size_t) note); }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl(ScriptComponent* c, const juce::var& value) override;

private:
    ScriptingApi::Content::ScriptButton* ignoreButton = nullptr;
    ScriptingApi::Content::ScriptButton* fixButton = nullptr;
    // Written by onControl on the thread of the change, read by the audio thread.
    std::atomic<bool> ignore { false };
    std::atomic<bool> fixStuckNotes { false };
    std::bitset<128> heldKeys;
};
} // namespace mivo
