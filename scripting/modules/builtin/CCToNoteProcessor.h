#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>

namespace mivo
{
/** "CC2Note" (deprecated): while a key is held, every message of the chosen controller plays
    that key again with the controller's value as velocity, and switches the sampler's
    round-robin group between the two groups of a randomly drawn pair. */
class CCToNoteProcessor : public HardcodedScriptProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("CC2Note"); }

    CCToNoteProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "MIDI CC to Note Generator"; }
    juce::String getDescription() const override { return "deprecated"; }

    int getCurrentGroupPair() const noexcept { return currentGroup; }
    int getGroupCount() const noexcept { return groupCount.load(); }

    /** Replaces the generator's seed (tests make the draws repeatable with it). */
    void setRandomSeed(juce::int64 seed) { random.setSeed(seed); }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onControl(ScriptComponent* c, const juce::var& value) override;

private:
    int drawGroupPair();
    void selectGroup(int group);

    ScriptingApi::Content::ScriptButton* bypassButton = nullptr;
    ScriptingApi::Content::ScriptComboBox* ccSelector = nullptr;
    juce::Random random { 1 };
    std::atomic<int> selectedCC { 0 };
    int lastNote = -1;
    std::atomic<int> groupCount { 1 };
    int lastGroup = 0;
    int currentGroup = 0;
    bool alternate = false;
};
} // namespace mivo
