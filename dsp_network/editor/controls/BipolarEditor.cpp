/*
 * Draws a curve shaped by scale and gamma around the centre, with the part between centre and
 * value highlighted. timerCallback() polls the node's data and rebuilds both paths when one of the
 * three numbers has changed; resized() rebuilds them for a new side length. The paths are stored
 * in a unit square and mapped to pixels when painted.
 */
#include "dsp_network/editor/controls/BipolarEditor.h"

#include "dsp_network/editor/BoundedPath.h"
#include "dsp_network/editor/controls/LogicGraphPainter.h"
#include "dsp_network/editor/NodeEditorFactory.h"

#include <cmath>
#include <utility>

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::BipolarEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    using State = control::bipolar_editor::StateType;
    // An object of another node type becomes null here, which the constructor records in hasState.
    return new control::bipolar_editor (dynamic_cast<State*> (static_cast<mothernode*> (object)), updater);
}

namespace control
{
bipolar_editor::bipolar_editor (StateType* state, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<StateType> (state, updater), dragger (updater), hasState (state != nullptr)
{
    addAndMakeVisible (dragger);
    setSize (256, 256);
}

std::pair<juce::Path, juce::Path> bipolar_editor::createPaths (double value, double scale, double gamma, int side)
{
    juce::Path curve, highlight;
    // A path holding only its start point counts as empty, so track the starts here.
    bool curveStarted = false, highlightStarted = false;

    for (int c = 0; c < side; ++c)
    {
        // x runs from 0 to just under 1: with a side of 4 the columns are 0, 0.25, 0.5 and 0.75.
        const double x = (double) c / (double) side;
        double h = x - 0.5;

        // The distance from the centre is stretched to 0..1, raised to gamma and halved again,
        // keeping its sign. For x = 0.75 and gamma 2, h goes from 0.25 to 0.125; with scale 1 the
        // point lies at y = 0.375. Gamma 1 would leave h as it is, so the power is skipped.
        if (gamma != 1.0)
            h = (h >= 0.0 ? 0.5 : -0.5) * std::pow (std::abs (2.0 * h), gamma);

        // A negative gamma reaches infinity in the middle, a huge scale near it.
        const juce::Point<float> p ((float) x, BoundedPath::limit (1.0 - (scale * h + 0.5)));

        if (! std::exchange (curveStarted, true))
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);

        // Both comparisons are strict, so neither the centre column nor one exactly at the value
        // is lit. With 8 columns and value 0.875, x = 0.625 and 0.75 are lit; value 0.5 lights
        // nothing.
        const bool lit = (value > 0.5 && x > 0.5 && value > x) || (value <= 0.5 && x < 0.5 && value < x);

        if (lit)
        {
            if (! std::exchange (highlightStarted, true))
                highlight.startNewSubPath (p);
            else
                highlight.lineTo (p);
        }
    }

    return { curve, highlight };
}

void bipolar_editor::resized()
{
    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    // The 38 pixels are the handle's 28 plus 10 to spare: at 256 by 256 the side is 218, centred
    // in the 228 pixels above the handle.
    const int side = juce::jmax (0, juce::jmin (getWidth(), getHeight() - 38));
    graphArea = b.withSizeKeepingCentre (side, side).toFloat();
    rebuildPaths();
}

void bipolar_editor::rebuildPaths()
{
    std::tie (curvePath, highlightPath) = createPaths (lastValue, lastScale, lastGamma, (int) graphArea.getWidth());
    repaint();
}

void bipolar_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto data = s->getUIData();

    // Unchanged data costs no path building and no repaint.
    if (data.value == lastValue && data.scale == lastScale && data.gamma == lastGamma)
        return;

    lastValue = data.value;
    lastScale = data.scale;
    lastGamma = data.gamma;
    rebuildPaths();
}

juce::AffineTransform bipolar_editor::getPathTransform() const
{
    return LogicGraphPainter::mapBox ({ 0.0f, 0.0f, 1.0f, 1.0f }, graphArea.reduced (10.0f));
}

juce::Path bipolar_editor::getCurvePath() const
{
    // The transform works on a copy, so the stored path stays in unit coordinates for the next
    // paint.
    auto p = curvePath;
    p.applyTransform (getPathTransform());
    return p;
}

juce::Path bipolar_editor::getHighlightPath() const
{
    auto p = highlightPath;
    p.applyTransform (getPathTransform());
    return p;
}

void bipolar_editor::paint (juce::Graphics& g)
{
    LogicGraphPainter::paintPanel (g, *this, graphArea);
    LogicGraphPainter::paintGrid (g, *this, graphArea);

    if (! hasState)
        return;

    LogicGraphPainter::paintCurves (g, *this, getCurvePath(), getHighlightPath(),
                                    getNodeColourOf (*this, juce::Colour (LogicGraphPainter::defaultCurveColour)));
}
} // namespace control
} // namespace scriptnode
