#pragma once

#include "common/RealtimeGuard.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <vector>

namespace scriptnode::test
{
/** A node that records what its container hands it: block sizes, event timestamps, frames and
    the specs it was prepared with, and multiplies its audio by a gain and adds an offset.
    Events pass through it with their note number raised by the transpose amount. */
struct ProbeNode : public NodeBase
{
    ProbeNode (DspNetwork* n, juce::ValueTree d) : NodeBase (n, std::move (d))
    {
        blockSizes.reserve (4096);
        trace.reserve (4096);
        eventTimes.reserve (256);
        eventNotes.reserve (256);
    }

    void prepare (PrepareSpecs ps) override
    {
        NodeBase::prepare (ps);
        ++numPrepares;
    }

    void process (ProcessDataDyn& d) override
    {
        if (blockSizes.size() < blockSizes.capacity())
            blockSizes.push_back (d.getNumSamples());

        if (trace.size() < trace.capacity())
            trace.push_back (d.getNumSamples());

        lastNumChannels = d.getNumChannels();
        lastData = d.getNumChannels() > 0 ? d.getRawDataPointers()[0] : nullptr;

        for (int i = 0; i < d.getNumEvents(); ++i)
            if (eventTimes.size() < eventTimes.capacity())
                eventTimes.push_back (d.getEvents()[i].getTimestamp());

        for (int c = 0; c < d.getNumChannels(); ++c)
            for (int i = 0; i < d.getNumSamples(); ++i)
                d.getRawDataPointers()[c][i] = d.getRawDataPointers()[c][i] * gain + offset;
    }

    void processFrame (float* frame, int numChannels) override
    {
        ++numFrames;
        lastNumChannels = numChannels;

        for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
            maxFrameInput[c] = juce::jmax (maxFrameInput[c], frame[c]);

        for (int c = 0; c < numChannels; ++c)
            frame[c] = frame[c] * gain + offset;
    }

    void handleMivoEvent (mivo::MivoEvent& e) override
    {
        if (eventNotes.size() < eventNotes.capacity())
            eventNotes.push_back (e.getNoteNumber());

        if (trace.size() < trace.capacity())
            trace.push_back (eventMark - e.getNoteNumber());

        e.setNoteNumber (e.getNoteNumber() + transpose);
    }

    void reset() override { ++numResets; }

    float gain = 1.0f, offset = 0.0f;
    float maxFrameInput[2] = { -1.0f, -1.0f };
    int transpose = 0;
    int numPrepares = 0, numResets = 0, numFrames = 0, lastNumChannels = 0;
    const float* lastData = nullptr; // the first channel of the last block
    /** Block sizes and delivered events in the order they came; an event is eventMark - note. */
    std::vector<int> blockSizes, eventTimes, eventNotes, trace;
    static constexpr int eventMark = -1000;
};

/** A network whose root chain holds one container; probes are added to any container by id. */
struct ContainerRig : public NetworkRig
{
    ContainerRig (const juce::String& type, bool poly = false)
        : NetworkRig (networkTree ("net", node ("container.chain", "net", { node ("container." + type, "box") })), poly)
    {
    }

    explicit ContainerRig (juce::ValueTree rootNode, bool poly = false) : NetworkRig (networkTree ("net", rootNode), poly) {}

    NodeBase* box() { return network->getNodeWithId ("box"); }
    NodeContainer* container (const juce::String& id = "box") { return dynamic_cast<NodeContainer*> (network->getNodeWithId (id)); }

    /** Adds a probe to the container's children (at the end). */
    ProbeNode* addProbe (const juce::String& id, const juce::String& parent = "box", float gain = 1.0f, float offset = 0.0f)
    {
        auto t = node ("test.probe", id);
        auto* p = new ProbeNode (network.get(), t);
        p->gain = gain;
        p->offset = offset;
        network->nodes.add (p);
        container (parent)->getNodeTree().addChild (t, -1, nullptr);
        return p;
    }

    juce::String errorText (const juce::String& id = "box")
    {
        return network->getExceptionHandler().getErrorMessage (network->getNodeWithId (id));
    }

    /** Processes the buffer inside a realtime guard and checks that nothing forbidden happened. */
    void processChecked (juce::AudioBuffer<float>& b, mivo::MivoEvent* events = nullptr, int numEvents = 0)
    {
        mivo::test::RealtimeGuard guard;
        network->process (b, events, numEvents);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }
};

inline juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float v)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, numSamples);

    return b;
}
} // namespace scriptnode::test
