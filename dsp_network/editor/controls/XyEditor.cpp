/*
 * Links a two-dimensional pad with the two outputs and the first two parameters of a node. Control
 * runs in a loop: a drag on the pad writes the parameters, and the timer reads back the last
 * values of the outputs and moves the dot. The drag never moves the dot itself, so the pad shows
 * what was sent and not where the mouse is. Positions are kept as fractions with y pointing down,
 * and getPadArea() and getDotArea() turn them into pixels for the current size.
 */
#include "dsp_network/editor/controls/XyEditor.h"

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/network/NodeParameter.h"

#include <cmath>

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::XyEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new control::xy_editor (static_cast<control::xy_editor::NodeType*> (object), updater);
}

namespace control
{
xy_editor::xy_editor (NodeType* node, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<NodeType> (node, updater), xDragger (0, updater), yDragger (1, updater)
{
    parameter::ui::dynamic_list_editor::DragComponent::addPair (*this, xDragger, yDragger, "X", "Y");

    setSize (200, 210);
}

juce::Rectangle<float> xy_editor::getPadArea (int w, int h)
{
    // At the default 200 x 210 the pad is 200 - 28 - 2 = 170 wide and 210 - 38 - 2 = 170 high.
    // What is left over goes to the handles on the right and below.
    const int pw = juce::jmax (0, w - juce::jmin (w, 28) - 2);
    const int ph = juce::jmax (0, h - juce::jmin (h, 38) - 2);
    return { 1.0f, 1.0f, (float) pw, (float) ph };
}

juce::Rectangle<float> xy_editor::getDotArea (int w, int h, juce::Point<float> p)
{
    const auto pad = getPadArea (w, h);
    const float dw = juce::jmin (24.0f, juce::jmax (0.0f, pad.getWidth() - 2.0f));
    const float dh = juce::jmin (24.0f, juce::jmax (0.0f, pad.getHeight() - 2.0f));
    // The dot's size is taken off the range first, so the dot stays inside the pad at both ends.
    // With a pad of 170, x = 1 puts its left edge at 146 + 1 = 147.
    return { (pad.getWidth() - dw) * p.x + 1.0f, (pad.getHeight() - dh) * p.y + 1.0f, dw, dh };
}

void xy_editor::resized()
{
    const int w = getWidth(), h = getHeight();
    // Leaves 10 pixels free at the bottom; with the 28 for the X handle they make up the 38 that
    // getPadArea() takes off.
    const int u = h - juce::jmin (h, 10);
    const int cw = juce::jmin (w, 28), ch = juce::jmin (u, 28);

    yDragger.setBounds (w - cw + 2, 2, juce::jmax (0, cw - 4), juce::jmax (0, u - ch - 4));
    xDragger.setBounds (2, u - ch + 2, juce::jmax (0, w - cw - 4), juce::jmax (0, ch - 4));
}

void xy_editor::timerCallback()
{
    auto* node = getObject();

    if (node == nullptr)
        return;

    auto& outputs = node->getParameter();
    // An output that is not there yet reads as 0.
    const auto x = outputs.countOutputs() > 0 ? outputs.getLastValue (0) : 0.0;
    const auto y = outputs.countOutputs() > 1 ? outputs.getLastValue (1) : 0.0;

    // The old position goes in front before it is replaced, so the trail runs from newest to
    // oldest. This happens on every tick, even without movement, so the trail of a resting dot
    // shrinks into the dot.
    trail.insert (0, position);

    if (trail.size() > maxTrailLength)
        trail.removeLast();

    // An output that is not a number (a cable may send any) puts the dot at its start.
    const auto inPad = [] (double v) { return std::isnan (v) ? 0.0f : (float) juce::jlimit (0.0, 1.0, v); };
    // The value of y grows upwards but pixels grow downwards, so y = 1 is stored as 0, the top of
    // the pad.
    position = { inPad (x), 1.0f - inPad (y) };
    repaint();
}

void xy_editor::mouseDrag (const juce::MouseEvent& e)
{
    if (getObject() == nullptr)
        return;

    const auto pad = getPadArea (getWidth(), getHeight());
    const float xRange = juce::jmax (0.0f, pad.getWidth() - 24.0f);
    const float yRange = juce::jmax (0.0f, pad.getHeight() - 24.0f);

    // A pad too small to move the dot in sets nothing rather than dividing by zero.
    if (xRange <= 0.0f || yRange <= 0.0f)
        return;

    // Reverses getDotArea(): 13 is the pad's 1 pixel offset plus half the dot, which puts the
    // dot's centre under the mouse. With a range of 146, a mouse at x = 86 gives 73 / 146 = 0.5.
    const double x = (e.position.x - 13.0f) / xRange;
    const double y = 1.0 - (e.position.y - 13.0f) / yRange;

    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (auto* n = nc->getNode())
        {
            if (n->getNumParameters() > 0)
                n->getParameterFromIndex (0)->setValueSync (x);

            if (n->getNumParameters() > 1)
                n->getParameterFromIndex (1)->setValueSync (y);
        }
}

void xy_editor::paint (juce::Graphics& g)
{
    const auto pad = getPadArea (getWidth(), getHeight());
    const float pw = pad.getWidth(), ph = pad.getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
    g.fillRoundedRectangle (pad, 12.0f);
    g.drawRoundedRectangle (pad, 12.0f, 1.0f);

    // The line is ph - 8 long, so a pad of 8 pixels or less would give it no length or a negative
    // one.
    if (ph - 3.0f > 5.0f)
        g.fillRect ((float) (int) (pw * 0.5f + 1.0f), 5.0f, 1.0f, ph - 8.0f);

    if (pw - 3.0f > 5.0f)
        g.fillRect (5.0f, (float) (int) (ph * 0.5f + 1.0f), pw - 8.0f, 1.0f);

    const auto c = getNodeColourOf (*this, juce::Colour (0xFFAAAAAA));
    const auto dot = getDotArea (getWidth(), getHeight(), position);

    g.setColour (c);
    g.drawEllipse (dot, 2.0f);
    g.fillEllipse (dot.reduced (4.0f));

    const auto start = dot.getCentre();
    juce::Path p;
    p.startNewSubPath (start);
    auto farthest = start;

    for (auto t : trail)
    {
        const auto centre = getDotArea (getWidth(), getHeight(), t).getCentre();
        p.lineTo (centre);

        // The gradient is radial and ends at the trail point farthest from the dot, so the fade
        // spans the whole trail however far it reaches.
        if (centre.getDistanceFrom (start) > farthest.getDistanceFrom (start))
            farthest = centre;
    }

    p = p.createPathWithRoundedCorners (24.0f);
    g.setGradientFill (juce::ColourGradient (c, start, c.withAlpha ((juce::uint8) 0x80), farthest, true));
    g.strokePath (p, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace control
} // namespace scriptnode
