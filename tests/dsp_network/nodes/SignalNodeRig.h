#pragma once

#include "common/RealtimeGuard.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/core/PolyHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace scriptnode::test
{
/** One node of a signal family driven through its opaque callbacks, as a network drives it. */
struct SignalNodeRig
{
    template <typename T>
    static SignalNodeRig make()
    {
        SignalNodeRig r;
        r.node = std::make_unique<OpaqueNode>();
        r.node->create<T>();
        r.applyDefaults();
        return r;
    }

    /** Sends every parameter's default, as a hosting node does when it builds its parameters. */
    void applyDefaults()
    {
        for (const auto& p : node->getParameterList())
            p.callback.call(p.defaultValue);
    }

    void set(const juce::String& id, double value)
    {
        for (const auto& p : node->getParameterList())
        {
            if (p.getId() == id)
            {
                p.callback.call(value);
                return;
            }
        }

        ADD_FAILURE() << "no parameter " << id;
    }

    void prepare(double sampleRate, int numChannels, int blockSize = 512, snex::Types::PolyHandler* h = nullptr)
    {
        node->prepare({ sampleRate, blockSize, numChannels, h });
    }

    void reset() { node->reset(); }

    template <typename T>
    T& object() { return *static_cast<T*>(node->getObjectPtr()); }

    /** Runs channel-major data through the block callback in blocks of blockSize. */
    void processBlocks(std::vector<std::vector<float>>& channels, int blockSize = 512)
    {
        const int length = (int) channels[0].size();
        std::array<float*, 32> ptrs {}; // on the stack: the rig itself must not allocate inside a guard
        jassert(channels.size() <= ptrs.size());

        for (int pos = 0; pos < length; pos += blockSize)
        {
            for (size_t c = 0; c < channels.size(); ++c)
                ptrs[c] = channels[c].data() + pos;

            ProcessDataDyn d(ptrs.data(), std::min(blockSize, length - pos), (int) channels.size());
            node->process(d);
        }
    }

    /** Runs the same data frame by frame (one or two channels). */
    void processFrames(std::vector<std::vector<float>>& channels)
    {
        const int numChannels = (int) channels.size();

        for (size_t i = 0; i < channels[0].size(); ++i)
        {
            float frame[2] = { channels[0][i], numChannels > 1 ? channels[1][i] : 0.0f };
            node->processFrame(frame, numChannels);

            for (int c = 0; c < numChannels; ++c)
                channels[(size_t) c][i] = frame[c];
        }
    }

    /** Runs the data by blocks or by frames and expects nothing on the way that audio must not do. */
    void run(std::vector<std::vector<float>>& channels, bool frames, int blockSize = 512)
    {
        mivo::test::RealtimeGuard guard;

        if (frames)
            processFrames(channels);
        else
            processBlocks(channels, blockSize);

        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
    }

    std::unique_ptr<OpaqueNode> node;
};

inline std::vector<std::vector<float>> impulse(int numChannels, int length, int position = 0)
{
    std::vector<std::vector<float>> d((size_t) numChannels, std::vector<float>((size_t) length, 0.0f));

    for (auto& c : d)
        c[(size_t) position] = 1.0f;

    return d;
}

inline std::vector<std::vector<float>> sine(int numChannels, int length, double frequency, double sampleRate, float amplitude = 1.0f)
{
    std::vector<std::vector<float>> d((size_t) numChannels, std::vector<float>((size_t) length));

    for (auto& c : d)
        for (int i = 0; i < length; ++i)
            c[(size_t) i] = amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);

    return d;
}

/** Index of the first sample whose magnitude exceeds the threshold, or -1. */
inline int firstNonZero(const std::vector<float>& v, float threshold = 1.0e-6f)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) > threshold)
            return (int) i;

    return -1;
}

/** RMS of the samples from start to the end. */
inline double rms(const std::vector<float>& v, size_t start = 0)
{
    double sum = 0.0;

    for (size_t i = start; i < v.size(); ++i)
        sum += (double) v[i] * v[i];

    return std::sqrt(sum / (double) (v.size() - start));
}
} // namespace scriptnode::test
