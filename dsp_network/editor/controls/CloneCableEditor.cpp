/*
 * Plots the value that the node's distribution gives to each clone. timerCallback() copies the
 * node's state into a snapshot, and paint() works from that snapshot, turning it into points with
 * getClonePoints(). The mode selector is filled on a later tick, once the editor has a
 * NodeComponent above it.
 */
#include "dsp_network/editor/controls/CloneCableEditor.h"

#include "dsp_network/editor/controls/LogicGraphPainter.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "ui/lookandfeel/PixelAlignedPainter.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::CloneCableEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    // The cast has no runtime check: the pointer passed in must have been made from a clone_cable.
    return new duplilogic::dynamic::editor (static_cast<control::clone_cable*> (object), updater);
}

namespace duplilogic
{
dynamic::editor::editor (control::clone_cable* node, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<control::clone_cable> (node, updater), modeSelector ("Spread", "Mode"), dragger (updater)
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (dragger);
    setSize (150, 236);
}

dynamic::editor::~editor()
{
    // Comes before the members are destroyed, since timerCallback() uses the selector and the
    // snapshot.
    stop();
}

juce::Array<juce::Point<float>> dynamic::editor::getClonePoints (const Shown& s, juce::Rectangle<float> area)
{
    juce::Array<juce::Point<float>> points;
    const int n = s.numClones;

    for (int i = 0; i < n; ++i)
    {
        // Five clones in an area from x = 5 with width 100 stand 25 apart, so clone 2 is at 55. A
        // single clone takes the centre, which also avoids dividing by n - 1 = 0.
        const float x = n > 1 ? area.getX() + (float) i * area.getWidth() / (float) (n - 1) : area.getCentreX();
        // y grows downwards, hence 1 minus the value: 0.25 in an area from y = 5 with height 100
        // lands at 80.
        const float y = area.getY() + (float) (1.0 - s.logic.getValue (i, n, s.value, s.gamma)) * area.getHeight();
        points.add ({ x, y });
    }

    return points;
}

void dynamic::editor::resized()
{
    // Each strip is cut from what the previous one left, so the order sets the layout. At a height
    // of 236 the selector takes 0 to 28, the handle 198 to 226 and the graph 38 to 188.
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 28)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    b.removeFromBottom (juce::jmin (b.getHeight(), 10));
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    b.removeFromBottom (juce::jmin (b.getHeight(), 10));
    graphArea = b.toFloat();
}

void dynamic::editor::timerCallback()
{
    auto* node = getObject();

    // Without its node the graph keeps its last drawing.
    if (node == nullptr)
        return;

    shown = { node->logic, node->getNumClones(), node->value, node->gamma };

    if (! modeSelector.isInitialised())
        if (auto* nc = findParentComponentOfClass<NodeComponent>(); nc != nullptr && nc->getNode() != nullptr)
            modeSelector.initModes (getModeNames(), nc->getNode());

    repaint();
}

void dynamic::editor::paint (juce::Graphics& g)
{
    using Painter = control::LogicGraphPainter;
    Painter::paintPanel (g, *this, graphArea);

    // Harmonics leave the 0..1 range: keep them off the selector and the handle.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (graphArea.toNearestInt());

    const auto area = graphArea.reduced (5.0f);
    const auto points = getClonePoints (shown, area);
    const auto dotColour = getNodeColourOf (*this, juce::Colour (0xffdadada));
    mivo::PixelAlignedPainter lines (g, *this, Painter::getPixelSize (g, *this));

    if (points.isEmpty())
        return;

    // top and bottom start at the first point and widen to the highest and lowest clone, giving
    // the band filled after the loop.
    float top = points.getFirst().y, bottom = top;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));

    for (auto p : points)
    {
        lines.drawHorizontalLine (p.y, area.getX(), area.getRight());
        top = juce::jmin (top, p.y);
        bottom = juce::jmax (bottom, p.y);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 5));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (area.getX(), top, area.getRight(), bottom));

    // A single clone has its horizontal line and nothing to connect.
    if (points.size() < 2)
        return;

    juce::Path curve;
    const float rightEdge = (float) getWidth();

    for (int i = 0; i < points.size(); ++i)
    {
        const auto p = points.getReference (i);

        // x never falls from one clone to the next, so the first point past the edge ends the
        // loop.
        if (p.x > rightEdge)
            break;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));
        lines.drawVerticalLine (p.x, area.getY(), area.getBottom());

        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);

        // Set again for each dot, because the vertical line before it switched to the faint white.
        g.setColour (dotColour);
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (p));
    }

    g.setColour (dotColour);
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}
} // namespace duplilogic
} // namespace scriptnode
