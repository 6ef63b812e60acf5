#pragma once

#include "dsp_network/routing/LocalCables.h"

namespace scriptnode::cable
{
/** A cable of fixed width between one send and one receive node of a compiled network: a ring of
    one prepared block per channel. The receive reads a position before the send overwrites it,
    so a signal fed back reaches the receive exactly one prepared block later (one sample when
    prepared for frames). The ring is made at prepare and zeroed by reset. */
template <int C>
class block
{
public:
    using ReceiveType = routing::receive<block>;

    void initialise(NodeBase*) {}

    void prepare(PrepareSpecs ps)
    {
        size = juce::jmax(1, ps.blockSize);

        if (size * C > allocated)
        {
            buffer.allocate((size_t) (size * C), true);
            allocated = size * C;
        }

        reset();
    }

    void setReceiveSpecs(PrepareSpecs) {}
    void removeReceiver(ReceiveType*) {}

    void reset()
    {
        if (allocated > 0)
            juce::FloatVectorOperations::clear(buffer.get(), allocated);

        writePosition = 0;
    }

    void write(const ProcessDataDyn& d)
    {
        if (allocated == 0)
            return;

        const int n = juce::jmin(d.getNumSamples(), size);

        for (int c = 0; c < juce::jmin(C, d.getNumChannels()); ++c)
            copyIn(channel(c), d.getChannel(c), writePosition, n);

        writePosition = (writePosition + n) % size;
    }

    void writeFrame(const float* data, int numChannels)
    {
        if (allocated == 0)
            return;

        for (int c = 0; c < juce::jmin(C, numChannels); ++c)
            channel(c)[writePosition] = data[c];

        writePosition = (writePosition + 1) % size;
    }

    int read(ProcessDataDyn& d, float gain, int readPosition) const
    {
        if (allocated == 0)
            return readPosition;

        const int n = juce::jmin(d.getNumSamples(), size);
        const int start = juce::jlimit(0, size - 1, readPosition);
        const int first = juce::jmin(n, size - start);

        for (int c = 0; c < juce::jmin(C, d.getNumChannels()); ++c)
        {
            juce::FloatVectorOperations::addWithMultiply(d.getChannel(c), channel(c) + start, gain, first);

            if (first < n)
                juce::FloatVectorOperations::addWithMultiply(d.getChannel(c) + first, channel(c), gain, n - first);
        }

        return (start + n) % size;
    }

    /** Reads the position the next frame write will overwrite. */
    void readFrame(float* data, int numChannels, float gain) const
    {
        if (allocated == 0)
            return;

        for (int c = 0; c < juce::jmin(C, numChannels); ++c)
            data[c] += gain * channel(c)[writePosition];
    }

    juce::uint32 colour = 0xFF0000FF;

private:
    float* channel(int c) const noexcept { return buffer.get() + c * size; }

    void copyIn(float* ring, const float* src, int start, int n) const noexcept
    {
        const int first = juce::jmin(n, size - start);
        juce::FloatVectorOperations::copy(ring + start, src, first);

        if (first < n)
            juce::FloatVectorOperations::copy(ring, src + first, n - first);
    }

    juce::HeapBlock<float> buffer;
    int allocated = 0;
    int size = 1;
    int writePosition = 0;
};
} // namespace scriptnode::cable
