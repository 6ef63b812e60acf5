#pragma once

#include "dsp_network/editor/routing/SlotBaseEditor.h"
#include "markdown/rendering/MarkdownRenderer.h"

#include <memory>

namespace scriptnode::routing
{
/** The editor of the global send and receive nodes: the signal slot, a meter of the slot's
    levels while it is connected both ways, and what the node is connected to. A receive node
    is offered only the slots its own specs can read. */
class GlobalRoutingNodeBase::Editor : public SlotBaseEditor<GlobalRoutingNodeBase>
{
public:
    Editor (GlobalRoutingNodeBase* node, mivo::PooledUIUpdater* updater);

    /** A send node takes any slot; a receive node one of its channel count and sample rate whose
        block is at least as long as its own, by the specs of their last preparation. */
    bool isSlotUsable (GlobalRoutingManager::SlotBase::Ptr slot) override;

    void valueChanged (juce::Value& v) override;
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The text under the meter: the node's last connection error, else "Connected to `id`",
        "Connected to n targets", or nothing while the slot lacks a sender or a receiver. */
    juce::String getConnectionText() const;

    /** The area the connection text is drawn into. */
    juce::Rectangle<float> getTextArea() const;

private:
    /** Meter style and visibility from the slot the node has now. */
    void updateMeter();

    bool meterShown = false;
    juce::String renderedText;
    std::unique_ptr<mivo::MarkdownRenderer> renderer;
};
} // namespace scriptnode::routing
