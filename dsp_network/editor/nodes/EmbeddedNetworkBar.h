#pragma once

#include "dsp_network/editor/nodes/NodeComponent.h"

namespace scriptnode
{
/** The bar under the title of a node that runs an embedded network: a button that opens the
    embedded network's graph in place of this one, and the freeze switch that runs its compiled
    form instead (disabled while no compiled form is loaded). */
class NodeComponent::EmbeddedNetworkBar : public juce::Component,
                                          public juce::Button::Listener
{
public:
    static constexpr int defaultHeight = 24;

    struct Factory : public mivo::PathFactory
    {
        juce::Path createPath (const juce::String& id) const override;
    };

    explicit EmbeddedNetworkBar (NodeBase* node);

    void buttonClicked (juce::Button* b) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    Factory factory;
    mivo::MivoShapeButton gotoButton, freezeButton, warningButton;

private:
    mivo::valuetree::PropertyListener frozenListener;
    juce::WeakReference<NodeBase> node;
    juce::WeakReference<DspNetwork> embeddedNetwork;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedNetworkBar)
};
} // namespace scriptnode
