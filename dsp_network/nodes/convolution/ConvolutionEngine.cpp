/*
 * Builds convolver sets from an impulse off the audio thread and swaps them in while audio runs.
 * loadImpulseResponse() prepares the samples, createSet() makes a set and the atomic pending
 * pointer carries it to process(), which makes it current and keeps the old one as previous until
 * the fade ends. Old sets return through retiredFifo and are deleted by releaseRetired().
 * prepare() goes round this exchange and replaces the sets directly, so it relies on audio being
 * stopped.
 */
#include "dsp_network/nodes/convolution/ConvolutionEngine.h"

#include "dsp_network/nodes/convolution/ImpulseResponse.h"

#include <algorithm>

namespace mivo
{
ConvolutionEngine::ConvolutionEngine() : backgroundThread(std::make_unique<MultithreadedConvolver::BackgroundThread>()) {}

ConvolutionEngine::~ConvolutionEngine()
{
    releaseRetired();
    destroySet(pending.exchange(nullptr));
    destroySet(current);
    destroySet(previous);
}

int ConvolutionEngine::getNumWaitingSets() const noexcept
{
    return retiredFifo.getNumReady() + (pending.load() != nullptr ? 1 : 0);
}

// Accepts null. The set leaves liveSets before it is deleted, so setUseBackgroundThread() cannot
// reach a freed set.
void ConvolutionEngine::destroySet(ConvolverSet* set)
{
    if (set == nullptr)
        return;

    liveSets.removeFirstMatchingValue(set);
    delete set;
}

void ConvolutionEngine::attachThread(ConvolverSet& set)
{
    for (auto& c : set.channels)
        c.setBackgroundThread(isUsingBackgroundThread() ? backgroundThread.get() : nullptr);
}

void ConvolutionEngine::setUseBackgroundThread(bool shouldUse)
{
    useThread = shouldUse;

    // Covers the sets in use as well as those pending or retired, since each of them is in
    // liveSets until it is destroyed.
    for (auto* set : liveSets)
        attachThread(*set);
}

void ConvolutionEngine::setNonRealtime(bool isNonRealtime)
{
    nonRealtime = isNonRealtime;
    // useThread keeps the owner's choice during offline rendering, so leaving that mode brings the
    // background thread back.
    setUseBackgroundThread(useThread);
}

ConvolutionEngine::ConvolverSet* ConvolutionEngine::createSet()
{
    auto set = std::make_unique<ConvolverSet>();
    const int length = preparedImpulse.getNumSamples();
    const auto sizes = ConvolverBlockSizes::forImpulse(blockSize, length);

    // An empty impulse still gives a set, with null data and length 0, so the audio thread has
    // something to fade to. A filled preparedImpulse must have maxChannels channels, as each is
    // read here.
    for (int c = 0; c < maxChannels; ++c)
        set->channels[(size_t) c].init(sizes.head, sizes.tail, length > 0 ? preparedImpulse.getReadPointer(c) : nullptr, length);

    attachThread(*set);
    liveSets.add(set.get());
    return set.release();
}

void ConvolutionEngine::prepare(double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max(1, maxBlockSize);
    // The step is the share of the fade per sample: at 48 kHz 20 ms are 960 samples, so about
    // 0.00104.
    crossfadeStep = sampleRate > 0.0 ? (float) (1.0 / (sampleRate * crossfadeSeconds)) : 0.001f;

    inputCopy.setSize(maxChannels, blockSize);
    fadedInput.setSize(1, blockSize);
    previousOutput.setSize(1, blockSize);

    // Audio is stopped: the rebuilt convolvers go in at once, without a crossfade.
    releaseRetired();
    destroySet(pending.exchange(nullptr));
    destroySet(previous);
    previous = nullptr;
    destroySet(current);
    current = nullptr;
    fading = false;

    // Without a source current stays null, and convolve() then writes silence.
    if (sourceImpulse.getNumSamples() > 0)
    {
        preparedImpulse = ImpulseResponse::copyAndResample(sourceImpulse, sourceRate, sampleRate);
        ImpulseResponse::applyDamping(preparedImpulse, damping);
        ImpulseResponse::applyHighCut(preparedImpulse, highCutFrequency, sampleRate);
        ImpulseResponse::sanitise(preparedImpulse);
        current = createSet();
    }
}

bool ConvolutionEngine::loadImpulseResponse(const juce::AudioBuffer<float>& impulse, double irSampleRate, float dampingGain, double highCut)
{
    releaseRetired();

    juce::AudioBuffer<float> prepared;

    if (impulse.getNumSamples() > 0 && impulse.getNumChannels() > 0)
    {
        prepared = ImpulseResponse::copyAndResample(impulse, irSampleRate, sampleRate);

        // A filled source that comes back empty counts as a failure. Leaving before any member is
        // written keeps the present impulse playing and lets a later prepare() rebuild it.
        if (prepared.getNumSamples() == 0)
            return false;

        ImpulseResponse::applyDamping(prepared, dampingGain);
        ImpulseResponse::applyHighCut(prepared, highCut, sampleRate);
        ImpulseResponse::sanitise(prepared);
    }

    sourceImpulse.makeCopyOf(impulse);
    sourceRate = irSampleRate;
    damping = dampingGain;
    highCutFrequency = highCut;
    preparedImpulse = std::move(prepared);

    if (sampleRate <= 0.0)
        return true; // built by prepare()

    // A set the audio thread has not picked up yet was never seen by it: free it here.
    destroySet(pending.exchange(createSet(), std::memory_order_acq_rel));
    return true;
}

void ConvolutionEngine::setImpulseSource(const juce::AudioBuffer<float>& impulse, double irSampleRate, float dampingGain,
                                         double highCut)
{
    sourceImpulse.makeCopyOf(impulse);
    sourceRate = irSampleRate;
    damping = dampingGain;
    highCutFrequency = highCut;
    // Empty until prepare() fills it, so getImpulseLength() reports 0 in between.
    preparedImpulse = {};
}

void ConvolutionEngine::releaseRetired()
{
    const auto scope = retiredFifo.read(retiredFifo.getNumReady());

    // The slots are emptied before the scope ends and returns them to the audio thread for
    // writing.
    scope.forEach([this](int index)
    {
        destroySet(retired[(size_t) index]);
        retired[(size_t) index] = nullptr;
    });
}

// Hands a set over for deletion without freeing it. False means that the FIFO is full and the
// caller still owns the set; null needs no slot and counts as done.
bool ConvolutionEngine::retire(ConvolverSet* set) noexcept
{
    if (set == nullptr)
        return true;

    if (retiredFifo.getFreeSpace() < 1)
        return false;

    const auto scope = retiredFifo.write(1);
    scope.forEach([this, set](int index) { retired[(size_t) index] = set; });
    return true;
}

void ConvolutionEngine::clearHistory() noexcept
{
    for (auto* set : { current, previous })
        if (set != nullptr)
            for (auto& c : set->channels)
                c.clearHistory();
}

// A missing set gives zeros, so the output is written in either case and a first impulse fades in
// from silence.
void ConvolutionEngine::convolve(ConvolverSet* set, int channel, const float* in, float* out, int n) noexcept
{
    if (set != nullptr)
        set->channels[(size_t) channel].process(in, out, n);
    else
        std::fill(out, out + n, 0.0f);
}

void ConvolutionEngine::process(const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jlimit(0, maxChannels, numChannels);

    // Picking up a new set may retire two (the unfinished fade's old set now, this one's later).
    if (pending.load(std::memory_order_relaxed) != nullptr && retiredFifo.getFreeSpace() >= 2)
    {
        // The acquire side of the exchange makes the set's contents, written by the loading
        // thread, visible before they are used.
        if (auto* next = pending.exchange(nullptr, std::memory_order_acq_rel))
        {
            // Only two sets can sound at once, so a load during a fade drops the oldest and fades
            // on from the newer one. The free space checked above guarantees that it finds a slot.
            if (previous != nullptr)
                retire(previous);

            previous = current;
            current = next;
            crossfadePosition = 0.0f;
            fading = true;
        }
    }

    // The work buffers hold blockSize samples, so longer calls are split.
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(numSamples - done, blockSize);
        const float* in[maxChannels] {};
        float* out[maxChannels] {};

        for (int c = 0; c < numChannels; ++c)
        {
            in[c] = input[c] + done;
            out[c] = output[c] + done;
        }

        processChunk(in, out, numChannels, n);
        done += n;
    }
}

void ConvolutionEngine::processChunk(const float* const* input, float* const* output, int numChannels, int n) noexcept
{
    // The input is copied first, so that output may be the input.
    for (int c = 0; c < numChannels; ++c)
        inputCopy.copyFrom(c, 0, input[c], n);

    // Outside a fade only the current set runs; a fade costs two convolutions per channel.
    if (! fading.load(std::memory_order_relaxed))
    {
        for (int c = 0; c < numChannels; ++c)
            convolve(current, c, inputCopy.getReadPointer(c), output[c], n);

        return;
    }

    // The new convolvers get the input faded in (squared ramp), the old ones' output fades out.
    float* faded = fadedInput.getWritePointer(0);
    float* old = previousOutput.getWritePointer(0);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = inputCopy.getReadPointer(c);

        for (int i = 0; i < n; ++i)
        {
            // At position 0.5 the new set's input is scaled by 0.25. The ramp is on the input, so
            // its tail builds up only from what it has been given.
            const float u = juce::jlimit(0.0f, 1.0f, crossfadePosition + (float) i * crossfadeStep);
            faded[i] = in[i] * u * u;
        }

        // The new set writes the output first and the old one is added to it below.
        convolve(current, c, faded, output[c], n);
        convolve(previous, c, in, old, n);

        for (int i = 0; i < n; ++i)
        {
            // The mirror of the ramp above: the old output is weighted 1 at the start, 0.25
            // halfway and 0 at the end.
            const float v = 1.0f - juce::jlimit(0.0f, 1.0f, crossfadePosition + (float) i * crossfadeStep);
            output[c][i] += old[i] * v * v;
        }
    }

    // Advanced once after the channel loop, so both channels get the same ramp.
    crossfadePosition += (float) n * crossfadeStep;

    // With 960 fade samples and chunks of 512 the position is 0.53, then 1.07, and the fade ends
    // after the second chunk. If the FIFO is full, previous stays with weight 0 and the next chunk
    // tries again.
    if (crossfadePosition >= 1.0f && retire(previous))
    {
        previous = nullptr;
        fading = false;
    }
}
} // namespace mivo
