#pragma once

#include "common/RealtimeGuard.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/core/PolyHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace scriptnode::test
{
/** An opaque node of type T with its parameters at their defaults, as a network creates it. */
template <typename T>
struct NodeRig
{
    NodeRig()
    {
        node.template create<T>();
        applyDefaults();
    }

    T& obj() { return *static_cast<T*>(node.getObjectPtr()); }

    void applyDefaults()
    {
        for (const auto& p : node.getParameterList())
            p.callback.call((double) p.defaultValue);
    }

    /** Calls the callback of the parameter with this id. */
    void set(const juce::String& id, double v)
    {
        for (const auto& p : node.getParameterList())
        {
            if (p.getId() == id)
            {
                p.callback.call(v);
                return;
            }
        }

        ADD_FAILURE() << "no parameter " << id;
    }

    /** Prepares, then sends every parameter value again, as the network does. */
    void prepare(double sampleRate, int blockSize, int numChannels, snex::Types::PolyHandler* h = nullptr)
    {
        node.prepare({ sampleRate, blockSize, numChannels, h });
        node.reset();
    }

    OpaqueNode node;
};

/** Planar audio for blocks of a node. */
struct Block
{
    Block(int numChannels, int numSamples, float value = 0.0f)
        : data((size_t) (numChannels * numSamples), value), numChannels(numChannels), numSamples(numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
            pointers.push_back(data.data() + c * numSamples);
    }

    float* channel(int c) { return pointers[(size_t) c]; }
    float& at(int c, int i) { return pointers[(size_t) c][i]; }

    ProcessDataDyn dyn() { return ProcessDataDyn(pointers.data(), numSamples, numChannels); }

    void processWith(OpaqueNode& n)
    {
        auto d = dyn();
        n.process(d);
    }

    std::vector<float> data;
    std::vector<float*> pointers;
    int numChannels, numSamples;
};

/** An output list for control nodes under test: records what each output is sent. Room is
    reserved up front, so recording does not allocate inside a real-time guard. */
struct RecordingOutputs
{
    RecordingOutputs() : values(16)
    {
        for (auto& v : values)
            v.reserve(8192);
    }

    void initialise(NodeBase*) {}

    void call(int index, double v)
    {
        if (juce::isPositiveAndBelow(index, numOutputs))
            values[(size_t) index].push_back(v);
    }

    int countOutputs() const { return numOutputs; }

    void clear()
    {
        for (auto& v : values)
            v.clear();
    }

    std::vector<std::vector<double>> values;
    int numOutputs = 2;
};

/** A parameter target that records every value it receives. */
struct ValueRecorder
{
    static void receive(void* obj, double v) { static_cast<ValueRecorder*>(obj)->values.push_back(v); }

    parameter::dynamic_base::Ptr makeTarget() { return new parameter::dynamic_base(this, receive); }

    std::vector<double> values;
};
} // namespace scriptnode::test
