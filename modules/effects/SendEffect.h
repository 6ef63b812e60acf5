/*
 * Declares the send effect and the state it carries between blocks: a gain ramp, the bypass state
 * last rendered and a weak link to the target container. Attribute calls change the targets, and
 * applyEffect moves towards them.
 */
#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
class SendContainer;

/** Adds its input, scaled by a smoothed and modulated gain, into the send buffer of a send
    container, which it finds by a 1-based index among the module tree's send containers. Its own
    signal passes unchanged. */
class SendEffect : public MasterEffectProcessor
{
public:
    // Saving and restoring loop over these values, and the constructor adds the names in the same
    // order.
    enum Parameters
    {
        Gain = 0,
        ChannelOffset,
        SendIndex,
        Smoothing,
        numParameters
    };

    enum InternalChains
    {
        SendLevel = 0,
        numInternalChains
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("SendFX"); }

    SendEffect(MainController* mc, const juce::String& id);
    ~SendEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Send Effect"; }
    juce::String getDescription() const override
    {
        return "A signal chain tool that allows to send the signal to a send container";
    }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void setSoftBypass(bool shouldBeBypassed, bool useRamp) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    SendContainer* getConnectedContainer() const;
    int getRampLengthInBlocks() const noexcept { return rampLength; }

private:
    void connectTo(int index);

    // A ramp in linear gain: current moves by step once per processed block until stepsLeft
    // reaches 0, where it equals target.
    struct LinearGain
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int stepsLeft = 0;
    } gain;

    // Counted in blocks, not samples; 0 means gain changes apply at once.
    int rampLength = 0;
    int channelOffset = 0;
    int sendIndex = 0;
    bool smoothing = true;
    std::atomic<bool> bypassedNow { false };
    // The bypass state at the last send, which tells applyEffect whether to start from silence.
    bool bypassedBefore = false;

    // Weak because the container belongs to the module tree; it reads as null once the container
    // is deleted.
    juce::WeakReference<SendContainer> container;
    mutable ReadWriteSpinLock containerLock;
};
} // namespace mivo
