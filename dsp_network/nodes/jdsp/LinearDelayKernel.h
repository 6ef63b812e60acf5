#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <utility>
#include <vector>

namespace scriptnode::jdsp
{
/** The arithmetic of juce::dsp::DelayLine<float, Linear>, sample for sample, in inline code: the
    write and read positions run backwards through a ring of maximum delay + 1 samples per
    channel, a pop reads the sample at the whole delay and the next older one and interpolates by
    the fraction. JUCE's class is compiled out of line and wraps its positions with an integer
    division on every push and pop; a modulated delay calls them once per channel and sample, so
    this one steps its positions with a compare and keeps everything inline.

    The same interface as JUCE's class where the node uses it. prepare() and
    setMaximumDelayInSamples() allocate; the rest never does. */
class LinearDelayKernel
{
public:
    /** Also clears the line. */
    void setMaximumDelayInSamples(int maxDelayInSamples)
    {
        totalSize = juce::jmax(4, maxDelayInSamples + 1);
        allocate();
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void prepare(const juce::dsp::ProcessSpec& spec)
    {
        numChannels = (int) spec.numChannels;
        allocate();
        reset();
    }

    void reset()
    {
        std::fill(writePos.begin(), writePos.end(), 0);
        std::fill(readPos.begin(), readPos.end(), 0);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    }

    /** Held between 0 and the maximum delay; NaN (on which JUCE's line reads outside its buffer)
        counts as 0. */
    void setDelay(float newDelayInSamples) noexcept
    {
        delay = juce::jlimit(0.0f, (float) getMaximumDelayInSamples(), newDelayInSamples);

        if (delay != delay)
            delay = 0.0f;

        delayInt = (int) delay; // delay >= 0: truncation is the floor
        delayFrac = delay - (float) delayInt;
    }

    /** setDelay() for a delay the caller has held between 0 and the maximum already. */
    void setDelayInRange(float newDelayInSamples) noexcept
    {
        jassert(newDelayInSamples >= 0.0f && newDelayInSamples <= (float) getMaximumDelayInSamples());
        delay = newDelayInSamples;
        delayInt = (int) delay;
        delayFrac = delay - (float) delayInt;
    }

    float getDelay() const noexcept { return delay; }

    void pushSample(int channel, float sample) noexcept
    {
        auto& w = writePos[(size_t) channel];
        line(channel)[w] = sample;
        w = previous(w);
    }

    float popSample(int channel) noexcept
    {
        auto& r = readPos[(size_t) channel];
        // r and the whole delay are each below the ring's size: one subtraction wraps either index.
        auto index1 = r + delayInt;
        auto index2 = index1 + 1;

        if (index2 >= totalSize)
        {
            index1 = wrap(index1);
            index2 = wrap(index2);
        }

        const auto* ring = line(channel);
        const auto value1 = ring[index1];
        const auto value2 = ring[index2];
        r = previous(r);
        return value1 + delayFrac * (value2 - value1);
    }

    /** A push and then a pop on each of the first C channels, as a frame of a modulated delay
        runs them, with the ring's size and the delay held in locals. */
    template <int C>
    void pushAndPopFrame(float* frame) noexcept
    {
        pushAndPopChannels(frame, std::make_integer_sequence<int, C>());
    }

    /** A push and a pop per sample of each channel, as JUCE's process() does. */
    template <typename ProcessContext>
    void process(const ProcessContext& context) noexcept
    {
        const auto& inputBlock = context.getInputBlock();
        auto& outputBlock = context.getOutputBlock();
        const auto channels = juce::jmin(outputBlock.getNumChannels(), (size_t) numChannels);
        const auto numSamples = outputBlock.getNumSamples();

        if (context.isBypassed)
        {
            outputBlock.copyFrom(inputBlock);
            return;
        }

        for (size_t c = 0; c < channels; ++c)
        {
            const auto* in = inputBlock.getChannelPointer(c);
            auto* out = outputBlock.getChannelPointer(c);

            for (size_t i = 0; i < numSamples; ++i)
            {
                pushSample((int) c, in[i]);
                out[i] = popSample((int) c);
            }
        }
    }

private:
    /** The channels of a frame written out one after another rather than looped over: a frame's
        few instructions per channel were fewer than the loop's own. */
    template <int... Channel>
    void pushAndPopChannels(float* frame, std::integer_sequence<int, Channel...>) noexcept
    {
        const int size = totalSize, whole = delayInt;
        const float frac = delayFrac;
        float* ring = buffer.data();
        int* w = writePos.data();
        int* r = readPos.data();
        (pushAndPop(ring + (size_t) Channel * (size_t) size, w[Channel], r[Channel], frame[Channel], size, whole, frac), ...);
    }

    static void pushAndPop(float* ring, int& w, int& r, float& sample, int size, int whole, float frac) noexcept
    {
        ring[w] = sample;
        w = w == 0 ? size - 1 : w - 1;

        // r and the whole delay are each below the ring's size: one subtraction wraps either index.
        auto index1 = r + whole;
        auto index2 = index1 + 1;

        if (index2 >= size)
        {
            index1 = index1 >= size ? index1 - size : index1;
            index2 -= size;
        }

        const auto value1 = ring[index1];
        const auto value2 = ring[index2];
        r = r == 0 ? size - 1 : r - 1;
        sample = value1 + frac * (value2 - value1);
    }

    int previous(int position) const noexcept { return position == 0 ? totalSize - 1 : position - 1; }
    int wrap(int index) const noexcept { return index >= totalSize ? index - totalSize : index; }

    float* line(int channel) noexcept { return buffer.data() + (size_t) channel * (size_t) totalSize; }
    const float* line(int channel) const noexcept { return buffer.data() + (size_t) channel * (size_t) totalSize; }

    void allocate()
    {
        buffer.assign((size_t) numChannels * (size_t) totalSize, 0.0f);
        writePos.assign((size_t) numChannels, 0);
        readPos.assign((size_t) numChannels, 0);
    }

    int totalSize = 4, numChannels = 0;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
    std::vector<float> buffer;
    std::vector<int> writePos, readPos;
};
} // namespace scriptnode::jdsp
