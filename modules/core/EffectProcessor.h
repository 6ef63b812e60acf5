#pragma once

#include "modules/core/RoutableProcessor.h"
#include "modules/modulators/ModulatorChain.h"
#include "toolkit/events/MivoEvent.h"

#include <memory>

namespace mivo
{
class MivoEventBuffer;

/** What the three effect kinds share: the modulation chains, tail and silence bookkeeping and
    the preparation.

    A concrete effect registers its chains in its constructor (modChains.addChainRecord) and calls
    finaliseModulationChains() last; the chains are then its first child processors.
*/
class EffectProcessor : public Processor
{
public:
    EffectProcessor(MainController* mc, const juce::String& id, int numVoices);
    ~EffectProcessor() override;

    juce::Colour getColour() const override { return juce::Colour(0xff3a6666); }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    virtual void resetEffectState() {}
    virtual bool hasTail() const = 0;
    virtual bool isSuspendedOnSilence() const { return false; }
    virtual bool isCurrentlySuspended() const { return false; }
    virtual void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    /** Hands the event to every modulation chain that is not bypassed and holds time-variant
        modulators (a controller or pitch-wheel modulator must see the events of the block). */
    virtual void handleMivoEvent(const MivoEvent& e);

    /** Makes a chain the effect left unmade (see finaliseModulationChains): never on the audio
        thread. */
    Processor* getChildProcessor(int index) override { return modChains.getOrMakeChain(index); }
    const Processor* getChildProcessor(int index) const override { return modChains.getOrMakeChain(index); }
    int getNumChildProcessors() const override { return modChains.size(); }
    int getNumInternalChains() const override { return modChains.size(); }
    const UnmadeChildren* getUnmadeChildren() const override { return modChains.leavesChainsUnmade() ? &modChains : nullptr; }

    /** Called last in a concrete effect's constructor. With leaveUnmade each chain is made when
        something first asks for it; the audio path reads an unmade chain as neutral. */
    void finaliseModulationChains(bool leaveUnmade = false);

    /** The monophonic values and then voice 0's values of every chain over the range. */
    void calculateModulation(int startSample, int numSamples);

    /** Made when it was left unmade: never on the audio thread. */
    ModulatorChain* getModulationChain(int index) const { return modChains.getOrMakeChain(index); }
    const ModulatorChain::Collection& getModulationChains() const noexcept { return modChains; }

    /** The chain's value at a sample of the last calculated range: the per-sample value when
        the chain ramps, its single value otherwise, the neutral value for a missing chain. */
    float getModulationValue(int chainIndex, int sampleIndex, float neutralValue = 1.0f) const noexcept;

    /** The chain's per-sample values from the sample on, or null when it is constant. */
    const float* getModulationValues(int chainIndex, int startSample) const noexcept;

    bool getTailActive() const noexcept { return tailActive; }
    bool isInSendContainer() const noexcept { return inSendContainer; }
    int getSilenceBlockLimit() const noexcept { return silenceBlockLimit; }

    /** No sample of the range of channels 0/1 (2/3, ...) is above 10^-4.5. */
    static bool isSilent(const juce::AudioSampleBuffer& b, int startSample, int numSamples);

    /** The same for two channel pointers (the same pointer twice for one channel). */
    static bool isSilentPair(const float* l, const float* r, int numSamples);

    /** Slices of at most 64 samples, in order. */
    template <typename F>
    static void forEachSlice(int startSample, int numSamples, F&& f)
    {
        while (numSamples > 0)
        {
            const int n = std::min(64, numSamples);
            f(startSample, n);
            startSample += n;
            numSamples -= n;
        }
    }

protected:
    bool tailActive = false;
    int silenceBlockLimit = 86;
    ModulatorChain::Collection modChains;

private:
    bool inSendContainer = false;
    bool modulationChainsFinalised = false;
};

/** A polyphonic effect: each voice's buffer separately. */
class VoiceEffectProcessor : public EffectProcessor
{
public:
    VoiceEffectProcessor(MainController* mc, const juce::String& id, int numVoices);

    bool isCurrentlySuspended() const override;

    virtual void preRenderCallback(int startSample, int numSamples);
    virtual void applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) = 0;
    virtual void renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples);
    virtual void startVoice(int voiceIndex, const MivoEvent& noteOn);
    virtual void stopVoice(int voiceIndex);
    virtual void resetVoice(int voiceIndex);

    /** True when the effect itself has ended the voice (a network that reset it): the generator
        then frees the voice instead of waiting for its envelope. */
    virtual bool hasEndedVoice(int /*voiceIndex*/) const noexcept { return false; }

    bool checkVoiceSuspension(int voiceIndex, const juce::AudioSampleBuffer& input);
    bool updateVoiceTailState(int voiceIndex, const juce::AudioSampleBuffer& output);

    void setRenderMonophonically(bool shouldRenderMono) noexcept { renderMonophonically = shouldRenderMono; }
    bool isRenderingMonophonically() const noexcept { return renderMonophonically; }

private:
    struct VoiceState
    {
        int silentBlocks = 0;
        bool suspended = false;
        bool active = false;
    };

    bool renderMonophonically = false;
    juce::Array<VoiceState> voiceStates;
};

/** Processes the generator's summed buffer once per sub-block. */
class MonophonicEffectProcessor : public EffectProcessor
{
public:
    MonophonicEffectProcessor(MainController* mc, const juce::String& id);

    void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    virtual void startMonophonicVoice(const MivoEvent& noteOn) { modChains.startVoice(0, noteOn); }
    virtual void stopMonophonicVoice() { modChains.stopVoice(0); }
    virtual void resetMonophonicVoice() { modChains.resetVoice(0); }
    virtual void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) = 0;
};

/** The processing lock for a change that a block reads, taken only off the audio thread (the
    audio thread holds it during its block, or is between blocks); null without a controller. */
std::unique_ptr<juce::ScopedLock> lockProcessingOffAudioThread(MainController* mc);

/** Processes the whole block after the voices, with a crossfading soft bypass, suspension on
    silence and its own routing matrix choosing the channels it processes. */
class MasterEffectProcessor : public EffectProcessor,
                              public RoutableProcessor
{
public:
    enum SoftBypassState
    {
        Active = 0,
        Ramping,
        Bypassed
    };

    MasterEffectProcessor(MainController* mc, const juce::String& id);
    ~MasterEffectProcessor() override;

    void setBypassed(bool shouldBeBypassed, juce::NotificationType notify = juce::dontSendNotification) override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}

    bool isCurrentlySuspended() const override { return suspended; }
    void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    // Virtual for effects that hold or replace another effect (slots, routing, sends).
    virtual bool isFadingOut() const noexcept { return softBypassState == Ramping && bypassRamp.getTargetValue() < 0.5f; }
    virtual void updateSoftBypass();
    virtual void setSoftBypass(bool shouldBeBypassed, bool useRamp);
    int getSoftBypassState() const noexcept { return softBypassState; }
    bool isSoftBypassed() const noexcept { return softBypassState == Bypassed; }

    virtual void startMonophonicVoice(const MivoEvent& noteOn) { modChains.startVoice(0, noteOn); }
    virtual void stopMonophonicVoice() { modChains.stopVoice(0); }
    virtual void resetMonophonicVoice() { modChains.resetVoice(0); }
    virtual void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) = 0;

    virtual void renderWholeBuffer(juce::AudioSampleBuffer& buffer);

    /** renderWholeBuffer() of this effect and then of next, where both would only run
        applyEffect() on the same stereo pair and applyEffectWith() runs the two as one; false,
        having done nothing, where it does not apply. */
    bool renderWholeBufferWith(MasterEffectProcessor& next, juce::AudioSampleBuffer& buffer);

    void setDryBuffer(juce::AudioSampleBuffer* b) noexcept { dryBuffer = b; }
    void setOwnerEventBuffer(MivoEventBuffer* b) noexcept { ownerEventBuffer = b; }
    MivoEventBuffer* getOwnerEventBuffer() const noexcept { return ownerEventBuffer; }

protected:
    /** applyEffect() of this effect and then next's over the whole of a stereo view in one pass,
        for pairs whose work overlaps (two chains of dependent steps per sample); between receives
        the two channels holding this effect's output, next's input. Returns false, having done
        nothing, where the pair cannot. */
    virtual bool applyEffectWith(MasterEffectProcessor& /*next*/, juce::AudioSampleBuffer& /*view*/, const float* (&/*between*/)[2])
    {
        return false;
    }

private:
    /** The first routed channel and the right one (-1 where there is none) in buffer; false where the routing does not fit it. */
    bool findRoutedChannels(const juce::AudioSampleBuffer& buffer, int& first, int& right) const;
    void finishActiveBlock(const juce::AudioSampleBuffer& view, bool hasRight);
    void updateMeters(const juce::AudioSampleBuffer& view, bool hasRight);
    void sendMatrixPeaks(const juce::AudioSampleBuffer& buffer);

    juce::AudioSampleBuffer* dryBuffer = nullptr;
    MivoEventBuffer* ownerEventBuffer = nullptr;
    int silentBlocks = 0;
    bool suspended = false;
    std::atomic<int> softBypassState { Active };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassRamp { 1.0f };
    int rampLengthInBlocks = 0;
};
} // namespace mivo
