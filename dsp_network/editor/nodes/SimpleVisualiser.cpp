/*
 * Keeps a small curve display up to date. Each timerCallback clears the three paths, has the
 * derived class refill them through rebuildPath, scales them to the component and asks for a
 * repaint. paint draws only these stored paths, so a parameter change shows after the next tick.
 */
#include "dsp_network/editor/nodes/SimpleVisualiser.h"

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
// The base gets no object; the node is looked up through the enclosing box instead.
simple_visualiser::simple_visualiser (mivo::PooledUIUpdater* updater) : ScriptnodeExtraComponent<NodeBase> (nullptr, updater)
{
    setSize (100, 60);
}

// Null until the display sits inside a NodeComponent, so the parameter getters then return their
// defaults.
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

void simple_visualiser::timerCallback()
{
    // rebuildPath need not fill the dashed and grid paths, so without clearing, last tick's scaled
    // curves would stay.
    mainPath.clear();
    dashedPath.clear();
    gridPath.clear();
    rebuildPath (mainPath);

    // The inset of 4 on both sides takes 8 off: the default 100 by 60 leaves 92 by 52.
    const float w = (float) juce::jmax (0, getWidth() - 8);
    const float h = (float) juce::jmax (0, getHeight() - 8);

    // Each curve fills the inset box on its own; the proportions are not kept.
    for (auto* p : { &mainPath, &dashedPath, &gridPath })
    {
        const auto b = p->getBounds();

        // The corner mapping needs an area, so a path without width or height keeps the
        // coordinates it was given. Otherwise bounds from (0, 0) to (1, 1) land on (4, 4) to (96,
        // 56) at the default size.
        if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
            p->applyTransform (juce::AffineTransform::fromTargetPoints (b.getTopLeft(), { 4.0f, 4.0f }, b.getTopRight(), { 4.0f + w, 4.0f },
                                                                         b.getBottomLeft(), { 4.0f, 4.0f + h }));
    }

    // Done after scaling, so that dash length and line width are in component units and are not
    // stretched with the curve. The result is an outline, which is why paint fills it.
    if (! dashedPath.isEmpty())
    {
        const float dashes[] = { 2.0f, 2.0f };
        juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashedPath, juce::Path (dashedPath), dashes, 2);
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
        // Rounds the line down to whole physical pixels: at scale 1.5 the width is 1 / 1.5, one
        // physical pixel, and at scale 2 it is 1.0, two of them. A scale below 1 uses 1.0.
        const float hairline = std::floor (s) > 0.0f ? std::floor (s) / s : 1.0f;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.strokePath (gridPath, juce::PathStrokeType (hairline));
    }

    auto colour = juce::Colour (0xffaaaaaa);

    // A fully transparent header colour counts as unset and leaves the grey.
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (nc->getHeaderColour().getAlpha() != 0)
            colour = nc->getHeaderColour();

    g.setColour (colour);

    if (! dashedPath.isEmpty())
        g.fillPath (dashedPath);

    g.strokePath (mainPath, juce::PathStrokeType (thickness));
}
} // namespace scriptnode
