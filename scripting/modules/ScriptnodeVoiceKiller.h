#pragma once

#include "modules/modulators/Modulators.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/mixins/EngineMixins.h"

#include <atomic>
#include <memory>

namespace mivo
{
/** "ScriptnodeVoiceKiller": an envelope without sound (its value is always 1) that lets a
    scripted synthesiser's voice live until the synthesiser's network ends it (the gate output of
    an envelope node) through the voice resetter. In the gain chain, it makes the chain report the
    voice as finished; a note-off alone never ends the voice.

    It registers with its synthesiser 300 ms after construction, once the tree around it is
    built; the synthesiser also registers the first killer of its gain chain when prepared.
*/
class ScriptnodeVoiceKiller : public EnvelopeModulator,
                              public snex::Types::VoiceResetter
{
public:
    static constexpr int registrationDelayMs = 300;

    struct State : public ModulatorState
    {
        explicit State(int voiceIndex) : ModulatorState(voiceIndex) {}
        std::atomic<uint8_t> active { 0 };
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptnodeVoiceKiller"); }

    ScriptnodeVoiceKiller(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m = Modulation::GainMode);
    ~ScriptnodeVoiceKiller() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Scriptnode Voice Killer"; }
    juce::String getDescription() const override { return "kills the voices from a scriptnode envelope's gate output"; }

    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}
    float getDefaultValue(int) const override { return 0.0f; }

    Processor* getChildProcessor(int) override { return nullptr; }
    const Processor* getChildProcessor(int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    void handleMivoEvent(const MivoEvent&) override {}

    ModulatorState* createSubclassedState(int voiceIndex) const override { return new State(voiceIndex); }
    float startVoice(int voiceIndex) override;
    void stopVoice(int) override {}
    bool isPlaying(int voiceIndex) const override;
    void reset(int voiceIndex) override;
    void calculateBlock(int voiceIndex, float* values, int startIndex, int numValues) override;

    // VoiceResetter (called by the network inside the voice blocks)
    void resetVoice(bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override;

    /** Becomes the voice resetter of the scripted synthesiser whose gain chain holds it; a
        killer elsewhere is marked without being used. Once only (message thread). */
    void registerWithHost();
    bool isRegistered() const noexcept { return registered; }

private:
    State* stateOf(int voiceIndex) const noexcept
    {
        return juce::isPositiveAndBelow(voiceIndex, states.size()) ? static_cast<State*>(states.getUnchecked(voiceIndex)) : nullptr;
    }

    bool registered = false;

    // Owned, so that a killer that goes (or a process that ends) before its registration takes
    // the pending call with it.
    struct RegistrationTimer;
    std::unique_ptr<RegistrationTimer> registrationTimer;
};
} // namespace mivo
