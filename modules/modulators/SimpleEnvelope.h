#pragma once

#include "modules/modulators/ModulatorChain.h"
#include "modules/modulators/Modulators.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <memory>

namespace mivo
{
/** "SimpleEnvelope": the plain attack-release envelope a sound generator's gain chain starts
    with. The voice rises from 0 to 1 over the attack (scaled by the "Attack Time Modulation"
    chain at the voice's start), holds while the key is down and falls to 0 over the release;
    linearly, or in linear mode off along exponential curves. */
class SimpleEnvelope : public EnvelopeModulator
{
public:
    enum SpecialParameters
    {
        Attack = EnvelopeModulator::numEnvelopeParameters,
        Release,
        LinearMode,
        numTotalParameters
    };

    static constexpr float maxTimeMs = 20000.0f;

    SimpleEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~SimpleEnvelope() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("SimpleEnvelope"); }
    juce::String getName() const override { return "Simple Envelope"; }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;
    float getDefaultValue (int index) const override;

    Processor* getChildProcessor (int index) override { return index == 0 ? attackChain.get() : nullptr; }
    const Processor* getChildProcessor (int index) const override { return index == 0 ? attackChain.get() : nullptr; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    ModulatorState* createSubclassedState (int voiceIndex) const override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    void calculateBlock (int voiceIndex, float* values, int startIndex, int numValues) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    struct State;
    State* getVoiceState (int voiceIndex) const noexcept;

    float attackMs = 5.0f, releaseMs = 10.0f;
    bool linear = true;
    std::unique_ptr<ModulatorChain> attackChain;
};
} // namespace mivo
