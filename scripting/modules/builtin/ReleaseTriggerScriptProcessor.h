/*
 * Declares a script processor that holds notes back until their keys are released, with the
 * per-note state it needs between the two events. The note-on callback fills the holder and time
 * at the note's index, the note-off callback reads them, and the MPE listener sets the flag that
 * picks the velocity source.
 */
#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "scripting/api/MessageHolder.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>
#include <atomic>

namespace mivo
{
/** "ReleaseTrigger": swallows note-ons and plays each note when its key goes up. With
    "TimeAttenuate" on, the velocity is scaled by "TimeTable" at (held time / "Time"); in MPE mode
    the note-off's velocity is used. */
class ReleaseTriggerScriptProcessor : public HardcodedScriptProcessor,
                                      public MPEDataListener
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ReleaseTrigger"); }

    ReleaseTriggerScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);
    ~ReleaseTriggerScriptProcessor() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Release Trigger"; }
    juce::String getDescription() const override
    {
        return "Allows release trigger functionality with a time variant decrease of the velocity. ";
    }

    void onMpeModeChanged(bool enabled) override { mpeMode.store(enabled); }
    void onMpeModulatorAssigned(MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

    float getAttenuationLevel() const noexcept { return attenuationLevel; }
    int getNumNoteOnHolders() const noexcept { return (int) noteOnHolders.size(); }
    ScriptingApi::Content::ScriptTable* getTimeTable() const noexcept { return timeTable; }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl(ScriptComponent* c, const juce::var& value) override;

private:
    using Holder = juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder>;

    // Keeps the index inside the 128 holders and times, so that 130 maps to 127 and -1 to 0.
    static int clampNote(int n) noexcept { return juce::jlimit(0, 127, n); }

    std::atomic<bool> mpeMode { false };
    std::vector<Holder> noteOnHolders;
    Holder releaseHolder;
    // Wraps the object of releaseHolder, so an event set there is what the synth receives through
    // this var.
    juce::var releaseHolderVar;
    ScriptingApi::Content::ScriptButton* timeAttenuateButton = nullptr;
    ScriptingApi::Content::ScriptSlider* timeKnob = nullptr;
    ScriptingApi::Content::ScriptTable* timeTable = nullptr;
    // The factor of the latest note-off, 1.0 when the time scaling is off.
    float attenuationLevel = 1.0f;
    double attenuation = 0.0;
    // Uptime at the latest note-on per note number; 0.0 until the first one.
    std::array<double, 128> noteOnTimes {};
};
} // namespace mivo
