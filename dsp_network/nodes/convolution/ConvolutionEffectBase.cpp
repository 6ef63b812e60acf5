/*
 * Mixes a signal in place with its convolution and keeps the impulse in step with an audio file.
 * Control calls leave their values in atomics, which processChunk() picks up: it runs the engine
 * into wetBuffer, scales the input by the dry gain and adds the wet signal. Impulses take another
 * path: a request calls calculateImpulseResponse() at once or raises a flag that leads there
 * later. prepareBase() has to come first, since until then audio passes through unchanged and
 * impulse requests are ignored.
 */
#include "dsp_network/nodes/convolution/ConvolutionEffectBase.h"

#include <cmath>

namespace mivo
{
// Moves the gain 1 % of the remaining way per sample: from 0 towards 1 it is 0.01 after one sample
// and about 0.63 after 100. The channels share one gain per sample, so their balance stays steady
// during a glide.
void ConvolutionEffectBase::SmoothedGain::apply(float* const* channels, int numChannels, int numSamples) noexcept
{
    const float t = target.load(std::memory_order_relaxed);
    float g = current;

    for (int i = 0; i < numSamples; ++i)
    {
        g = 0.99f * g + 0.01f * t;

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= g;
    }

    current = g;
}

//==============================================================================
ConvolutionEffectBase::ConvolutionEffectBase()
{
    dryGain.setTarget(0.0f);
    wetGain.setTarget(1.0f);
    dryGain.jumpToTarget();
    wetGain.jumpToTarget();
}

ConvolutionEffectBase::~ConvolutionEffectBase()
{
    cancelPendingUpdate();
}

void ConvolutionEffectBase::prepareBase(double newSampleRate, int newBlockSize)
{
    newBlockSize = juce::jmax(1, newBlockSize);

    // The buffer only grows; a smaller block size keeps the larger buffer and uses its beginning.
    if (newBlockSize > wetBuffer.getNumSamples())
        wetBuffer.setSize(2, newBlockSize);

    blockSize = newBlockSize;

    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;

        for (auto& d : predelay)
            d.setSampleRate(sampleRate > 0.0 ? sampleRate : 44100.0);

        // The delay is given in seconds, so it is applied again after the lines have received the
        // new rate.
        setPredelay(predelayMs.load());
    }

    prepared = sampleRate > 0.0;
    // A waiting request is dropped because the build below already reads the latest file, damping
    // and high cut.
    cancelPendingUpdate();

    // Audio is stopped: the impulse goes in with the preparation, without a crossfade.
    double fileRate = 0.0;
    const auto impulse = readImpulseFile(fileRate);
    // The source has to be stored before prepare(), which builds the convolvers from it.
    engine.setImpulseSource(impulse, fileRate, dampingGain.load(), highCut.load());
    engine.prepare(sampleRate, blockSize);
    resetBase();
}

void ConvolutionEffectBase::resetBase() noexcept
{
    dryGain.jumpToTarget();
    wetGain.jumpToTarget();
    wetBuffer.clear();
    fadeInPending = false;

    if (predelayMs.load() > 0.0f)
        for (auto& d : predelay)
            d.clear();

    engine.clearHistory();
}

void ConvolutionEffectBase::setPredelay(float ms) noexcept
{
    // Negative, infinite and NaN times become 0, which also switches the delay off in
    // processChunk().
    predelayMs = std::isfinite(ms) ? juce::jmax(0.0f, ms) : 0.0f;

    for (auto& d : predelay)
        d.setDelayTimeSeconds((double) predelayMs.load() / 1000.0);
}

void ConvolutionEffectBase::setGateState(bool shouldBeOn) noexcept
{
    // Setting the state it already has must not restart the ramp, so only a real change leaves a
    // request.
    if (gate.exchange(shouldBeOn) == shouldBeOn)
        return;

    // The audio thread starts the ramp (and clears the convolvers for a fade-in) at its next block.
    gateRampRequest.store(shouldBeOn ? 1 : -1);
}

void ConvolutionEffectBase::setUseBackgroundThread(bool shouldUse)
{
    engine.setUseBackgroundThread(shouldUse);
}

void ConvolutionEffectBase::nonRealtimeModeChanged(bool isNonRealtime)
{
    engine.setNonRealtime(isNonRealtime);
}

void ConvolutionEffectBase::requestImpulseResponseUpdate(UpdateType type)
{
    if (! prepared)
        return;

    // Recalculation takes the asynchronous way, like Asynchronous. Without a message manager no
    // tick would come, so the impulse is built here.
    if (type == UpdateType::Synchronous || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        cancelPendingUpdate();
        calculateImpulseResponse();
        return;
    }

    // A flag for the message thread's tick: juce::AsyncUpdater would post a message, which takes
    // the message queue's lock on the audio thread when damping or high cut are modulated.
    triggerAsyncUpdate();
}

void ConvolutionEffectBase::handleUpdateNowIfNeeded()
{
    if (isUpdatePending())
    {
        cancelPendingUpdate();
        calculateImpulseResponse();
    }
}

// Copies the samples while the read lock is held, so the slow resampling and convolver building
// run after its release.
juce::AudioBuffer<float> ConvolutionEffectBase::readImpulseFile(double& fileRate)
{
    juce::AudioBuffer<float> impulse;
    fileRate = 0.0;

    if (auto* b = getImpulseBuffer())
    {
        // Reentrant for the thread that holds the write side while it rebinds the file.
        ReadWriteSpinLock::ScopedReadLock sl(b->getDataLock());
        const auto& range = b->getRangeBuffer();

        if (range.getNumChannels() > 0 && range.getNumSamples() > 0)
            impulse.makeCopyOf(range);

        fileRate = b->getSampleRate();
    }

    return impulse;
}

void ConvolutionEffectBase::calculateImpulseResponse()
{
    double fileRate = 0.0;
    const auto impulse = readImpulseFile(fileRate);
    engine.loadImpulseResponse(impulse, fileRate, dampingGain.load(), highCut.load());
}

void ConvolutionEffectBase::processBase(float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin(numChannels, 2);

    if (numChannels < 1 || numSamples < 1 || blockSize < 1)
        return;

    // Chunks of at most blockSize fit wetBuffer: with a block size of 512, 1200 samples run as
    // 512, 512 and 176.
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = juce::jmin(blockSize, numSamples - done);
        float* chunk[2] = { channels[0] + done, numChannels > 1 ? channels[1] + done : nullptr };
        processChunk(chunk, numChannels, n);
    }
}

void ConvolutionEffectBase::processChunk(float* const* ch, int numChannels, int n) noexcept
{
    // One NaN or infinity in the convolvers' history would spread through the sums to many later
    // samples, so such input becomes 0 first.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite(ch[c][i]))
                ch[c][i] = 0.0f;

    // The exchange takes the request exactly once; a newer one stored afterwards waits for the
    // next chunk.
    if (const int request = gateRampRequest.exchange(0); request != 0)
    {
        gateRampActive = true;
        gateRampRising = request > 0;
        gateRampCounter = 0;

        if (gateRampRising)
            fadeInPending = true;
    }

    // A closed gate still convolves while its falling ramp runs, otherwise the tail would be cut
    // off at once.
    if (bypassWet.load() || (! gate.load() && ! gateRampActive))
    {
        dryGain.apply(ch, numChannels, n);
        return;
    }

    float* wet[2] = { wetBuffer.getWritePointer(0), wetBuffer.getWritePointer(1) };

    if (fadeInPending.exchange(false))
    {
        // The convolution starts from silence and its input rises over the block.
        engine.clearHistory();

        // The factor is i / n, so a chunk of four samples is scaled by 0, 0.25, 0.5 and 0.75.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                wet[c][i] = ch[c][i] * (float) i / (float) n;

        engine.process(wet, wet, numChannels, n);
    }
    else if (! processInput.load())
    {
        // The cleared wet buffer serves as input and output at once, which works because the
        // engine copies its input first.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear(wet[c], n);

        engine.process(wet, wet, numChannels, n);
    }
    else
    {
        engine.process(ch, wet, numChannels, n);
    }

    // The dry gain comes after the convolution, which reads the same channels; the other way round
    // it would also scale the wet signal.
    dryGain.apply(ch, numChannels, n);

    if (gateRampActive)
    {
        // 60 ms in whole samples, 2880 at 48 kHz, and at least 1 because it is a divisor below.
        const int rampLength = juce::jmax(1, (int) sampleRate * 60 / 1000);
        const float level = wetGain.getTarget();

        for (int i = 0; i < n; ++i)
        {
            const float g = juce::jlimit(0.0f, 1.0f, (float) gateRampCounter / (float) rampLength);
            // Halfway through the ramp g is 0.5, giving 0.25 when rising and 0.75 when falling.
            const float shape = gateRampRising ? g * g : 1.0f - g * g;

            if (gateRampCounter < rampLength)
                ++gateRampCounter;

            for (int c = 0; c < numChannels; ++c)
                ch[c][i] += level * 0.5f * shape * wet[c][i];
        }

        if (gateRampCounter >= rampLength)
            gateRampActive = false;

        return;
    }

    if (predelayMs.load(std::memory_order_relaxed) > 0.0f)
        for (int c = 0; c < numChannels; ++c)
            predelay[(size_t) c].processBlock(wet[c], n);

    wetGain.apply(wet, numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::addWithMultiply(ch[c], wet[c], 0.5f, n);
}
} // namespace mivo
