/*
 * Builds the editor for a smoother: a mode selector on top, a drag handle below it and a light
 * beside the handle. The factory function finds the smoother inside the concrete node, and the
 * timer then does the rest: it fills the selector once a node can be found and turns the
 * smoother's change flag into the light's colour.
 */
#include "dsp_network/editor/controls/SmootherEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/nodes/modulation/SmoothedParameterNode.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::SmootherEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    // The four smoothed parameter nodes share the editor: the one the object is gives its smoother.
    auto* m = static_cast<mothernode*> (object);
    // Stays null if the object is none of the four forms; the light then keeps its idle colour.
    smoothers::dynamic_base* s = nullptr;

    if (auto* a = dynamic_cast<control::smoothed_parameter<256>*> (m))
        s = &a->smoother;
    else if (auto* b = dynamic_cast<control::smoothed_parameter<1>*> (m))
        s = &b->smoother;
    else if (auto* c = dynamic_cast<control::smoothed_parameter_unscaled<256>*> (m))
        s = &c->smoother;
    else if (auto* d = dynamic_cast<control::smoothed_parameter_unscaled<1>*> (m))
        s = &d->smoother;

    return new smoothers::dynamic_base::editor (s, updater);
}

namespace smoothers
{
dynamic_base::editor::editor (dynamic_base* smoother, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<dynamic_base> (smoother, updater), modeSelector ("Linear Ramp", "Mode"), dragger (updater)
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (dragger);
    setSize (200, 58);
}

dynamic_base::editor::~editor()
{
    stop();
}

juce::Rectangle<float> dynamic_base::editor::getLedArea() const
{
    // 34 is the selector's 24 pixels plus the gap of 10 in resized(). At 200 x 58 the side is 24,
    // so the square starts at x 176 and the circle is 14 wide.
    const int side = juce::jmax (0, juce::jmin (getWidth(), getHeight() - 34));
    return juce::Rectangle<int> (getWidth() - side, 34, side, side).reduced (5).toFloat();
}

void dynamic_base::editor::timerCallback()
{
    // The source node is found through the parents, which do not exist yet in the constructor, so
    // the timer tries until the selector is initialised.
    if (! modeSelector.isInitialised())
        if (auto* n = dragger.getSourceNodeFromParent())
            modeSelector.initModes (getSmoothNames(), n);

    if (auto* s = getObject())
    {
        // Reads and clears the flag in one step, so a change that arrives in between is not lost.
        // One change lights the circle until the next tick.
        const bool active = s->changed.exchange (0) != 0;
        ledColour = juce::Colour (active ? activeColour : idleColour);
    }

    repaint();
}

void dynamic_base::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));

    // The light takes the square at the right end of the row; the handle the rest of it.
    b.removeFromRight (juce::jmin (b.getWidth(), b.getHeight()));
    dragger.setBounds (b);
}

void dynamic_base::editor::paint (juce::Graphics& g)
{
    g.setColour (ledColour.withAlpha ((juce::uint8) 0x66));
    g.fillEllipse (getLedArea());
}
} // namespace smoothers
} // namespace scriptnode
