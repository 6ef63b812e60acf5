#pragma once

#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** The receiving end of send effects: a container without voices of its own whose effect chain
    runs every block on what the sends added to its send buffer. The result goes to the output
    through the routing matrix, and the send buffer is cleared for the next block. */
class SendContainer : public ModulatorSynthChain
{
public:
    SendContainer(MainController* mc, const juce::String& id);
    ~SendContainer() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("SendContainer"); }
    juce::String getName() const override { return "Send Container"; }
    juce::String getDescription() const override { return "A signal chain tool that allows to receive the signal from a Send FX"; }
    bool isSendContainer() const override { return true; }

    float getAttribute(int) const override { return 1.0f; }
    void setInternalAttribute(int, float) override {}

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void numSourceChannelsChanged() override;

    void renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events) override;

    /** Audio thread: adds the first (or first two) channels of the source range into the send
        buffer from the channel offset on, with a linear gain ramp. A one-channel container gets
        the sum of a stereo source at half gain; a container without channels takes nothing. */
    void addSendSignal(const juce::AudioSampleBuffer& source, int startSample, int numSamples, int channelOffset,
                       float startGain, float endGain);

    const juce::AudioSampleBuffer& getSendBuffer() const noexcept { return sendBuffer; }

private:
    juce::AudioSampleBuffer sendBuffer { 2, 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE(SendContainer)
};
} // namespace mivo
