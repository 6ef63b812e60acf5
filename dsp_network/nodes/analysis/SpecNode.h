#pragma once

#include "dsp_network/network/NodeBase.h"

#include <atomic>
#include <cstdint>

namespace scriptnode::analyse
{
/** A diagnostic node: passes the audio through untouched and keeps the specification it was
    prepared with, so its view can show what this place in the network receives. One class serves
    both voice modes. */
class SpecNode : public NodeBase
{
public:
    SpecNode (DspNetwork* n, juce::ValueTree d);

    static juce::Identifier getStaticId();
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn&) override { touch(); }
    void processFrame (float*, int) override { touch(); }
    void reset() override {}

    /** The view that shows the specification; built by the graph editor. */
    class Comp;
    NodeComponent* createComponent() override;
    /** 256 x 130 at the position. */
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    const PrepareSpecs& getSpecs() const noexcept { return specs; }
    bool receivesMidi() const noexcept { return midi; }
    /** True when the specification's voice handler exists and is enabled. */
    bool isRunningPolyphonic() const noexcept;
    uint32_t getLastProcessedTime() const noexcept { return lastProcessedTime.load (std::memory_order_relaxed); }

private:
    void touch() noexcept { lastProcessedTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed); }

    std::atomic<uint32_t> lastProcessedTime { 0 };
    PrepareSpecs specs;
    bool midi = false;
};
} // namespace scriptnode::analyse
