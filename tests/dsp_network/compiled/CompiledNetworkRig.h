#pragma once

#include "common/RealtimeGuard.h"
#include "controller/services/DllBoundaryTempoSyncer.h"
#include "dsp_network/core/PolyHandler.h"
#include "networks/ProjectFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace project::test
{
/** One compiled network from the product's factory, prepared for stereo blocks with a tempo
    syncer, as an effect slot runs it. */
struct NetworkRig
{
    static constexpr double rate = 48000.0;

    explicit NetworkRig(const juce::String& id, int blockSize = 512, double bpm = 120.0)
    {
        handler.setTempoSyncer(&syncer);
        syncer.tempoChanged(bpm);
        const int index = Factory::getNetworkIds().indexOf(id);
        created = factory.initOpaqueNode(&node, index, false);
        prepared = blockSize;
    }

    /** The parameter by id (the list is in index order). */
    void set(const juce::String& id, double v)
    {
        for (const auto& p : node.getParameterList())
            if (p.getId() == id)
                return p.callback.call(v);

        ADD_FAILURE() << "no parameter " << id;
    }

    /** Every parameter at its default, as a slot does when it loads the network. */
    void setDefaults()
    {
        for (const auto& p : node.getParameterList())
            p.callback.call(p.defaultValue);
    }

    void prepare(int numChannels = 2)
    {
        scriptnode::PrepareSpecs ps;
        ps.sampleRate = rate;
        ps.blockSize = prepared;
        ps.numChannels = numChannels;
        ps.voiceIndex = &handler;
        node.prepare(ps);
    }

    /** Runs the buffer through in blocks of the prepared size, inside a real-time guard. */
    void process(juce::AudioSampleBuffer& b, int blockSize = 0)
    {
        const int step = blockSize > 0 ? blockSize : prepared;
        mivo::test::RealtimeGuard guard;

        for (int pos = 0; pos < b.getNumSamples(); pos += step)
        {
            const int n = juce::jmin(step, b.getNumSamples() - pos);
            float* channels[2] = { b.getWritePointer(0, pos), b.getWritePointer(1, pos) };
            scriptnode::ProcessDataDyn d(channels, n, b.getNumChannels());
            node.process(d);
        }

        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
    }

    Factory factory;
    snex::Types::DllBoundaryTempoSyncer syncer;
    scriptnode::PolyHandler handler { false };
    scriptnode::OpaqueNode node;
    bool created = false;
    int prepared = 512;
};

inline juce::AudioSampleBuffer silence(int numSamples)
{
    juce::AudioSampleBuffer b(2, numSamples);
    b.clear();
    return b;
}

inline juce::AudioSampleBuffer impulse(int numSamples, int position = 0)
{
    auto b = silence(numSamples);
    b.setSample(0, position, 1.0f);
    b.setSample(1, position, 1.0f);
    return b;
}

inline juce::AudioSampleBuffer sine(float amplitude, double freq, int numSamples, double rate = NetworkRig::rate)
{
    juce::AudioSampleBuffer b(2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * freq * i / rate);
        b.setSample(0, i, s);
        b.setSample(1, i, s);
    }

    return b;
}

/** Peak magnitude of a channel over a range. */
inline float peak(const juce::AudioSampleBuffer& b, int channel, int start, int num)
{
    return b.getMagnitude(channel, start, num);
}
} // namespace project::test
