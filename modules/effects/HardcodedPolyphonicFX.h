#pragma once

#include "modules/core/EffectProcessor.h"
#include "modules/effects/HardcodedSwappableEffect.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
/** A voice effect that runs one compiled network in its polyphonic form: every voice of the
    sound generator has its own network state, addressed through the voice index the host sets
    around each voice call.

    The network may end voices itself (an envelope or a silence detector) through the voice
    resetter this class implements: a voice counts as sounding only while it is on the stack of
    active voices, so the generator learns at the voice's next block that it has ended.

    Events go to the voices on the stack by their starting note: a note-off to the voice it
    ends, controllers to the voices of their MIDI channel.
*/
class HardcodedPolyphonicFX : public VoiceEffectProcessor,
                              public HardcodedSwappableEffect,
                              public RoutableProcessor,
                              public snex::Types::VoiceResetter
{
public:
    /** The stack holds this many entries; the last one is a spare that a start overwrites once
        the stack is full, so the count stays below it. */
    static constexpr int StackSize = 256;
    static constexpr int MaxActiveVoices = StackSize - 1;

    struct ActiveVoice
    {
        int voiceIndex = -1;
        MivoEvent noteOn;
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("HardcodedPolyphonicFX"); }

    HardcodedPolyphonicFX(MainController* mc, const juce::String& id, int numVoices, project::Factory* networks = nullptr);
    ~HardcodedPolyphonicFX() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Hardcoded Polyphonic FX"; }
    juce::String getDescription() const override { return "A polyphonic hardcoded FX."; }

    float getAttribute(int index) const override { return getNetworkParameter(index); }
    void setInternalAttribute(int index, float value) override { setNetworkParameter(index, value); }
    float getDefaultValue(int) const override { return 1.0f; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return networkHasTail(); }
    bool isSuspendedOnSilence() const override { return true; }

    /** Nothing on the generator's summed signal: the network runs per voice. */
    void renderNextBlock(juce::AudioSampleBuffer&, int, int) override {}

    // Voices (audio thread) ----------------------------------------------------------------

    void startVoice(int voiceIndex, const MivoEvent& noteOn) override;

    /** The whole range in one call: the network keeps its own per-voice state. */
    void renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void resetVoice(int voiceIndex) override;

    /** Routes the event to the voices on the stack; note-ons arrive through startVoice. */
    void handleMivoEvent(const MivoEvent& e) override;

    // VoiceResetter (called by the network inside the voice calls) --------------------------

    void resetVoice(bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override { return numActiveVoices; }

    /** The network ran for the voice and has taken it off the stack. */
    bool hasEndedVoice(int voiceIndex) const noexcept override
    {
        return juce::isPositiveAndBelow(voiceIndex, StackSize) && endedVoices[(size_t) voiceIndex];
    }

    bool isVoiceActive(int voiceIndex) const noexcept { return findVoice(voiceIndex) != -1; }
    const ActiveVoice& getActiveVoice(int stackIndex) const noexcept { return activeVoiceStack[(size_t) juce::jlimit(0, MaxActiveVoices, stackIndex)]; }

    /** The voice whose start resets the network now; -1 outside startVoice. */
    int getVoiceBeingStarted() const noexcept { return voiceBeingStarted; }

    // Routing ------------------------------------------------------------------------------

    void numSourceChannelsChanged() override { connectionChanged(); }
    void numDestinationChannelsChanged() override { connectionChanged(); }
    void connectionChanged() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    bool checkChannelCount() override;
    void processNetwork(scriptnode::ProcessDataDyn& d) override;
    void setAttributeNames(const juce::StringArray& ids) override;

private:
    int findVoice(int voiceIndex) const noexcept;
    void removeVoice(int voiceIndex) noexcept;

    /** Hands a copy of the event to the network with the voice set (-1: no voice). */
    void sendToVoice(int voiceIndex, const MivoEvent& e);

    std::array<ActiveVoice, StackSize> activeVoiceStack {};
    int numActiveVoices = 0;
    std::array<bool, StackSize> endedVoices {};
    int voiceBeingStarted = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE(HardcodedPolyphonicFX)
};
} // namespace mivo
