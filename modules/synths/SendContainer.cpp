/*
 * Gathers the audio that senders add during a block, plays any held synths on top, runs the sum
 * through the effect chain and mixes it to the output. addSendSignal() accumulates into the send
 * buffer and renderNextBlock() uses it up, so a signal added after this block's render is heard in
 * the next one. Until prepareToPlay() has sized the buffer it holds no samples, and both methods
 * return without effect.
 */
#include "modules/synths/SendContainer.h"

#include "modules/core/EffectProcessorChain.h"

namespace mivo
{
SendContainer::SendContainer(MainController* mc, const juce::String& id) : ModulatorSynthChain(mc, id, 1)
{
}

SendContainer::~SendContainer()
{
    // Weak references turn null here, before the members and the base class are torn down.
    masterReference.clear();
}

void SendContainer::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    if (samplesPerBlock <= 0)
        return;

    ModulatorSynthChain::prepareToPlay(sampleRate, samplesPerBlock);

    const int numChannels = juce::jlimit(0, RoutableProcessor::maxChannels, getMatrix().getNumSourceChannels());

    if (numChannels != sendBuffer.getNumChannels() || samplesPerBlock != sendBuffer.getNumSamples())
        sendBuffer.setSize(numChannels, samplesPerBlock, false, true, false);

    sendBuffer.clear();
}

void SendContainer::numSourceChannelsChanged()
{
    ModulatorSynthChain::numSourceChannelsChanged();

    // The send buffer follows the new channel count through a repeated prepare. Without a known
    // rate and block size this is left to the first regular prepare.
    if (getSampleRate() > 0.0 && getLargestBlockSize() > 0)
        prepareToPlay(getSampleRate(), getLargestBlockSize());
}

void SendContainer::addSendSignal(const juce::AudioSampleBuffer& source, int startSample, int numSamples,
                                  int channelOffset, float startGain, float endGain)
{
    const int numSendChannels = sendBuffer.getNumChannels();
    const int numSourceChannels = source.getNumChannels();

    // A range that does not fit is dropped whole, not shortened: with 512 samples, a start of 500
    // and a length of 20 adds nothing.
    if (numSendChannels == 0 || numSourceChannels == 0 || numSamples <= 0 || startSample < 0
        || startSample + numSamples > sendBuffer.getNumSamples() || startSample + numSamples > source.getNumSamples())
        return;

    const bool stereoSource = numSourceChannels == 2;

    if (numSendChannels == 1)
    {
        // One channel: the send stays inside the buffer as a mono sum.
        const float scale = stereoSource ? 0.5f : 1.0f;
        sendBuffer.addFromWithRamp(0, startSample, source.getReadPointer(0, startSample), numSamples,
                                   startGain * scale, endGain * scale);

        if (stereoSource)
            sendBuffer.addFromWithRamp(0, startSample, source.getReadPointer(1, startSample), numSamples,
                                       startGain * scale, endGain * scale);
        return;
    }

    // The offset stops at the last channel pair so that c + 1 stays valid: with 4 channels, offset
    // 3 becomes 2.
    const int c = channelOffset >= 0 ? std::min(channelOffset, numSendChannels - 2) : 0;

    sendBuffer.addFromWithRamp(c, startSample, source.getReadPointer(0, startSample), numSamples, startGain, endGain);

    if (stereoSource)
        sendBuffer.addFromWithRamp(c + 1, startSample, source.getReadPointer(1, startSample), numSamples, startGain,
                                   endGain);
}

void SendContainer::renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events)
{
    const int n = buffer.getNumSamples();

    if (n <= 0 || n > sendBuffer.getNumSamples() || n > internalBuffer.getNumSamples())
        return;

    preRenderEvents(events, n);

    // Must be read before getArrayOfWritePointers(), which resets the buffer's clear mark.
    const bool receivedNothing = sendBuffer.hasBeenCleared();
    const int numSendChannels = sendBuffer.getNumChannels();
    // The view shares the send buffer's memory, so synths and effects work in place on the first n
    // samples.
    juce::AudioSampleBuffer view(sendBuffer.getArrayOfWritePointers(), numSendChannels, n);

    // The view starts marked clear when nothing arrived, so only an effect that writes unmarks it.
    if (receivedNothing)
        view.clear();

    // Held generators (a container may hold some) play into the send buffer too.
    for (int i = 0; i < getNumSynths(); ++i)
        if (auto s = getSynth(i); ! s->isBypassed() || s->areVoicesActive())
            s->renderNextBlock(view, eventBuffer);

    effectChain->renderNextBlock(view, 0, n);
    effectChain->renderMasterEffects(view);

    const bool clear = view.hasBeenCleared();
    auto& m = getMatrix();

    for (int i = 0; i < numSendChannels && ! clear; ++i)
    {
        const int o = i < m.getNumSourceChannels() ? m.getConnectionForSourceChannel(i) : -1;

        if (o < 0 || o >= m.getNumDestinationChannels() || o >= buffer.getNumChannels())
            continue;

        // The first copy removes the output's clear mark, so later channels are added, even when
        // two share a destination.
        if (buffer.hasBeenCleared())
            buffer.copyFrom(o, 0, view.getReadPointer(i), n);
        else
            buffer.addFrom(o, 0, view.getReadPointer(i), n);
    }

    if (m.anyChannelHasPeakListener())
        m.setGainValuesFromBuffers(view, buffer, true);

    // With a single channel, the right meter shows the left value.
    currentValues.outL = clear || numSendChannels < 1 ? 0.0f : view.getMagnitude(0, 0, n);
    currentValues.outR = clear || numSendChannels < 2 ? currentValues.outL.load() : view.getMagnitude(1, 0, n);

    sendBuffer.clear();
}
} // namespace mivo
