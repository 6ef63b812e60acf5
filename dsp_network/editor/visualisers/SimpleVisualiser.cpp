/*
 * Keeps a node's illustration current by rebuilding it from live parameter values on each timer
 * tick. refresh() clears the three paths, lets the subclass fill them in coordinates of its own,
 * fits each to the component and asks for a repaint. paint() only draws the stored results, so the
 * stages inside refresh() must keep their order.
 */
#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

#include "dsp_network/editor/BoundedPath.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
simple_visualiser::simple_visualiser (mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<NodeBase> (nullptr, updater)
{
    setSize (defaultWidth, defaultHeight);
}

// Searched anew on each call, so the result follows the component when it is placed in a node box.
NodeBase* simple_visualiser::getNode() const
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    return nc != nullptr ? nc->getNode() : nullptr;
}

ParameterRange simple_visualiser::getParameterRange (int index) const
{
    if (auto* n = getNode())
        if (auto* p = n->getParameterFromIndex (index))
            return ParameterRange::fromValueTree (p->getTreeWithValue());

    return {};
}

double simple_visualiser::getParameterValue (int index) const
{
    if (auto* n = getNode())
        if (auto* p = n->getParameterFromIndex (index))
            return p->getValue();

    return 0.0;
}

void simple_visualiser::stretchInto (juce::Path& p, juce::Rectangle<float> area)
{
    const auto b = p.getBounds();

    // The transform is solved from three corners; without width or height they lie on one line and
    // give no solution.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    p.applyTransform (juce::AffineTransform::fromTargetPoints (b.getTopLeft(), area.getTopLeft(),
                                                               b.getTopRight(), area.getTopRight(),
                                                               b.getBottomLeft(), area.getBottomLeft()));
}

void simple_visualiser::refresh()
{
    mainPath.clear();
    dashedPath.clear();
    gridPath.clear();
    rebuildPath (mainPath);

    // The default 100 by 60 gives 92 by 52; below 8 pixels the size stops at 0 instead of going
    // negative.
    const juce::Rectangle<float> area (4.0f, 4.0f, (float) juce::jmax (0, getWidth() - 8), (float) juce::jmax (0, getHeight() - 8));

    // The paths follow the node's values, which may be anything: points that are not numbers
    // go before the scaling, and what lies outside the component after it (a path too flat
    // to be scaled may still reach far), so the dashing and stroking stay bounded.
    for (auto* p : { &mainPath, &dashedPath, &gridPath })
    {
        *p = BoundedPath::clippedTo (*p, BoundedPath::everywhere());
        // Each path is fitted by its own bounds, so paths that must line up need equal bounds from
        // rebuildPath().
        stretchInto (*p, area);
        *p = BoundedPath::clippedTo (*p, getLocalBounds().toFloat());
    }

    // Dashed after scaling, so the pattern of 2 on and 2 off is in component units. The result is
    // an outline, which is why paint() fills it.
    if (! dashedPath.isEmpty())
    {
        const float dashes[] = { 2.0f, 2.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, dashedPath, dashes, 2);
        dashedPath.swapWithPath (dashed);
    }

    repaint();
}

void simple_visualiser::paint (juce::Graphics& g)
{
    if (drawBackground)
    {
        g.fillAll (juce::Colour (0xff262626));
        g.setColour (juce::Colour (0xff060609));
        g.drawRect (getLocalBounds(), 1);
    }

    if (! gridPath.isEmpty())
    {
        const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Aims at whole physical pixels: a scale of 1.5 gives 1 / 1.5 = 0.67 units, one pixel.
        // Below 1 the floor is 0 and the width stays 1.
        const float hairline = std::floor (s) > 0.0f ? std::floor (s) / s : 1.0f;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.strokePath (gridPath, juce::PathStrokeType (hairline));
    }

    const auto c = getNodeColourOf (*this, juce::Colour (0xffaaaaaa));
    g.setColour (c);

    if (! dashedPath.isEmpty())
        g.fillPath (dashedPath);

    g.strokePath (mainPath, juce::PathStrokeType (thickness));
}
} // namespace scriptnode
