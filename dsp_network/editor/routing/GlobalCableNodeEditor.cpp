/*
 * Hooks the cable node's view into the node views and drives its editor. The component built
 * through those hooks carries an Editor that takes the controller's UI updater. On each timer
 * callback the editor reads the node under its lock, copies the cable's last value into the meter
 * and shows or hides the knob. Layout depends only on the editor's size, and painting only on the
 * meter's bounds.
 */
#include "dsp_network/editor/routing/GlobalCableNodeEditor.h"

#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "dsp_network/network/NodeViews.h"

namespace scriptnode::routing
{
namespace
{
/** The first knob below c, depth first. */
ParameterSlider* findFirstSlider (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* s = dynamic_cast<ParameterSlider*> (child))
            return s;

        if (auto* s = findFirstSlider (*child))
            return s;
    }

    return nullptr;
}
} // namespace

namespace
{
NodeComponent* createCableComponent (GlobalCableNode& n)
{
    auto* c = DefaultParameterNodeComponent::create (&n);
    c->setExtraComponent (new GlobalCableNode::Editor (&n, getEditorUpdater (n)));
    return c;
}

juce::Rectangle<int> getCableEditorBounds (const GlobalCableNode&)
{
    return { 0, 0, GlobalCableNode::Editor::initialWidth, GlobalCableNode::Editor::initialHeight + 10 };
}

// The initialiser does the work: it fills both hooks during static initialisation, so no
// registration call is needed.
const bool cableViewRegistered = []
{
    NodeView<GlobalCableNode>::create = &createCableComponent;
    NodeView<GlobalCableNode>::extraBounds = &getCableEditorBounds;
    return true;
}();
} // namespace

GlobalCableNode::Editor::Editor (GlobalCableNode* node, mivo::PooledUIUpdater* updater)
    : SlotBaseEditor<GlobalCableNode> (node, updater),
      dragHandle (updater)
{
    addAndMakeVisible (dragHandle);

    debugButton.onClick = [this] { showRoutingViewer(); };

    // The base constructor set the size before this override could be reached, so the first layout
    // is run by hand.
    resized();
}

void GlobalCableNode::Editor::timerCallback()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    {
        mivo::ReadWriteSpinLock::ScopedReadLock sl (node->lock);

        // The knob sets the value only while no target takes the cable's value instead.
        if (auto* box = findParentComponentOfClass<NodeComponent>())
            if (auto* knob = findFirstSlider (*box))
                knob->setVisible (node->getParameterHolder().getTarget() == nullptr);

        if (auto* cable = node->currentCable.get())
            levelMeter.setPeak (cable->getLastValue());
    }

    repaint();
}

void GlobalCableNode::Editor::resized()
{
    // Strips are taken from the top, each limited to the height still left, so none goes negative.
    // At 256 x 114: t = 32, g = 10, rest = 72, m = 34, g2 = 10; the meter gets y 52 and height 14,
    // the drag handle y 86 and height 28.
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin (h, 32);
    const int g = juce::jmin (h - t, 10);
    const int rest = h - t - g;
    const int m = juce::jmin (rest, 34);
    const int g2 = juce::jmin (rest - m, 10);

    levelMeter.setBounds (routingEditorBounds (10, t + g + 10, w - 20, m - 20));

    const int s = juce::jmin (w, t);
    newButton.setBounds (routingEditorBounds (5, 5, s - 10, t - 10));

    const int s2 = juce::jmin (w - s, t);
    debugButton.setBounds (routingEditorBounds (w - s2 + 5, 5, s2 - 10, t - 10));
    slotSelector.setBounds (routingEditorBounds (s + 2, 2, w - s - s2 - 4, t - 4));
    dragHandle.setBounds (routingEditorBounds (0, t + g + m + g2, w, rest - m - g2));
}

void GlobalCableNode::Editor::paint (juce::Graphics& g)
{
    const auto panel = levelMeter.getBounds().expanded (5).toFloat();
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (panel);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (panel, 1.0f);
}
} // namespace scriptnode::routing
