#pragma once

#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/routing/GlobalRoutingManager.h"
#include "dsp_network/routing/GlobalRoutingNodes.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace scriptnode::test
{
using Manager = routing::GlobalRoutingManager;
using SlotType = Manager::SlotBase::SlotType;

/** A cable target that counts the values it hears and keeps the last one (atomics only, so it
    may hear them on an audio thread). */
struct RecordingTarget : public Manager::CableTargetBase
{
    explicit RecordingTarget (juce::String name = "target") : name (std::move (name)) {}

    void sendValue (double v) override
    {
        last.store (v);
        count.fetch_add (1);
    }

    juce::String getTargetId() const override { return name; }

    juce::String name;
    std::atomic<double> last { -1.0 };
    std::atomic<int> count { 0 };
};

/** An error handler that keeps the texts it gets (from any thread). */
struct ErrorCollector : public mivo::WeakErrorHandler
{
    void reportError (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        messages.add (message);
    }

    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }

    juce::CriticalSection lock;
    juce::StringArray messages;
};

/** Waits up to two seconds for the condition (checked every millisecond). */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return condition();
}

/** A "Node" tree with a "Connection" property. */
inline juce::ValueTree routingNode (const juce::String& path, const juce::String& id, const juce::String& connection)
{
    auto t = node (path, id);
    juce::ValueTree props (GraphIds::Properties);
    juce::ValueTree p (GraphIds::Property);
    p.setProperty (GraphIds::ID, "Connection", nullptr);
    p.setProperty (GraphIds::Value, connection, nullptr);
    props.addChild (p, -1, nullptr);
    t.addChild (props, -1, nullptr);
    return t;
}

/** Sets the "Connection" property of a node through its tree. */
inline void setConnection (NodeBase* n, const juce::String& id)
{
    n->getPropertyTree().getChildWithProperty (GraphIds::ID, "Connection").setProperty (GraphIds::Value, id, nullptr);
}

inline juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float v)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, numSamples);

    return b;
}

inline PrepareSpecs specs (double sr, int block, int channels)
{
    PrepareSpecs ps;
    ps.sampleRate = sr;
    ps.blockSize = block;
    ps.numChannels = channels;
    return ps;
}

/** A UDP port on the loopback address that nothing listens on right now. */
inline int findFreePort()
{
    juce::DatagramSocket s (false);

    if (s.bindToPort (0, "127.0.0.1"))
        return s.getBoundPort();

    return 45123;
}
} // namespace scriptnode::test
