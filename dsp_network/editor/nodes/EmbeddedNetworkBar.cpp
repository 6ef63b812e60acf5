#include "dsp_network/editor/nodes/EmbeddedNetworkBar.h"

#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "ui/widgets/ZoomableViewport.h"

namespace scriptnode
{
juce::Path NodeComponent::EmbeddedNetworkBar::Factory::createPath (const juce::String& id) const
{
    juce::Path p;

    if (id == "freeze")
        return NodeComponentFactory().createPath ("freeze");

    if (id == "goto")
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.1f, 0.1f, 0.8f, 0.8f);
        p.addTriangle (0.4f, 0.25f, 0.75f, 0.5f, 0.4f, 0.75f);
    }
    else if (id == "warning")
    {
        p.addTriangle (0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.45f, 0.35f, 0.1f, 0.35f);
        p.addRectangle (0.45f, 0.8f, 0.1f, 0.1f);
    }

    return p;
}

NodeComponent::EmbeddedNetworkBar::EmbeddedNetworkBar (NodeBase* n)
    : gotoButton ("goto", this, factory),
      freezeButton ("freeze", this, factory),
      warningButton ("warning", this, factory),
      node (n),
      embeddedNetwork (n != nullptr ? n->getEmbeddedNetwork() : nullptr)
{
    // The compiled form carries no record of the interpreted network it was built from, so
    // there is no mismatch to warn about.
    addChildComponent (warningButton);
    addAndMakeVisible (gotoButton);
    addAndMakeVisible (freezeButton);

    const auto tree = n != nullptr ? n->getValueTree() : juce::ValueTree();

    if (embeddedNetwork != nullptr && embeddedNetwork->getProjectNodeHolder().isLoaded())
    {
        frozenListener.setCallback (tree, { GraphIds::Frozen }, mivo::valuetree::AsyncMode::Asynchronous,
                                    [this] (const juce::Identifier&, const juce::var& v)
                                    {
                                        freezeButton.setToggleStateAndUpdateIcon ((bool) v);
                                    });
    }
    else
    {
        freezeButton.setEnabled (false);
        freezeButton.setAlpha (0.1f);
    }

    freezeButton.enableToggleMode();
    freezeButton.setToggleStateAndUpdateIcon ((bool) tree[GraphIds::Frozen]);
    setSize (100, defaultHeight);
}

void NodeComponent::EmbeddedNetworkBar::buttonClicked (juce::Button* b)
{
    if (b == &freezeButton)
    {
        if (node != nullptr)
            node->setNodeProperty (GraphIds::Frozen, freezeButton.getToggleState());
    }
    else if (b == &gotoButton)
    {
        auto* viewport = findParentComponentOfClass<mivo::ZoomableViewport>();

        if (viewport != nullptr && embeddedNetwork != nullptr)
            viewport->swapContent (new DspNetworkGraph (embeddedNetwork.get()), nullptr);
    }
}

void NodeComponent::EmbeddedNetworkBar::resized()
{
    auto b = getLocalBounds();
    int s = juce::jmin (b.getWidth(), b.getHeight());

    freezeButton.setBounds (b.getWidth() - s + 2, 2, s - 4, b.getHeight() - 4);
    b.removeFromRight (s);

    if (warningButton.isVisible())
    {
        s = juce::jmin (b.getWidth(), b.getHeight());
        warningButton.setBounds (b.getWidth() - s + 2, 2, s - 4, b.getHeight() - 4);
        b.removeFromRight (s);
    }

    s = juce::jmin (b.getWidth(), b.getHeight());
    gotoButton.setBounds (4, 4, s - 8, b.getHeight() - 8);
}

void NodeComponent::EmbeddedNetworkBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (juce::Colour (0x1e000000));
    g.fillRect (1, 0, juce::jmax (0, w - 2), h);

    if (w - 2 > 1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (1, h - 1, w - 3, 1);
    }
}
} // namespace scriptnode
