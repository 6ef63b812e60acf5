/*
 * Plots how an intensity setting scales its input, together with the stretch of that line up to
 * the current value. A timer polls the node's UI data and rebuilds the two paths only when a
 * number has changed. The paths stay in a unit square with y pointing down, and each paint maps
 * them onto the panel, so a resize needs no rebuild.
 */
#include "dsp_network/editor/controls/IntensityEditor.h"

#include "dsp_network/editor/BoundedPath.h"
#include "dsp_network/editor/controls/LogicGraphPainter.h"
#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::IntensityEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    using State = control::intensity_editor::StateType;
    // The cast goes through mothernode because dynamic_cast needs a polymorphic source type, which
    // a void pointer lacks; a node of another type becomes null.
    return new control::intensity_editor (dynamic_cast<State*> (static_cast<mothernode*> (object)), updater);
}

namespace control
{
intensity_editor::intensity_editor (StateType* state, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<StateType> (state, updater), dragger (updater)
{
    addAndMakeVisible (dragger);
    setSize (256, 256);
}

std::pair<juce::Path, juce::Path> intensity_editor::createPaths (double intensity, double value)
{
    const auto i = BoundedPath::limit (intensity);

    juce::Path transfer;
    transfer.startNewSubPath (0.0f, 1.0f);
    transfer.lineTo (0.0f, i);
    transfer.lineTo (1.0f, 0.0f);

    juce::Path current;
    current.startNewSubPath (0.0f, 1.0f);
    current.lineTo (0.0f, i);
    // The end point lies on the transfer line: intensity 0.5 and value 0.5 give (0.5, 0.25),
    // halfway between (0, 0.5) and (1, 0).
    current.lineTo (BoundedPath::limit (value), BoundedPath::limit ((1.0 - value) * intensity));

    return { transfer, current };
}

void intensity_editor::resized()
{
    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    graphArea = b.reduced (10).toFloat();
}

void intensity_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto data = s->getUIData();

    // Both stored numbers start as NaN, which equals nothing, so the first tick with an object
    // always builds the paths.
    if (data.intensityValue == lastIntensity && data.value == lastValue)
        return;

    lastIntensity = data.intensityValue;
    lastValue = data.value;
    std::tie (transferPath, valuePath) = createPaths (lastIntensity, lastValue);
    repaint();
}

juce::AffineTransform intensity_editor::getPathTransform() const
{
    return LogicGraphPainter::mapBox ({ 0.0f, 0.0f, 1.0f, 1.0f }, graphArea.reduced (10.0f));
}

juce::Path intensity_editor::getTransferPath() const
{
    auto p = transferPath;
    p.applyTransform (getPathTransform());
    return p;
}

juce::Path intensity_editor::getValuePath() const
{
    auto p = valuePath;
    p.applyTransform (getPathTransform());
    return p;
}

void intensity_editor::paint (juce::Graphics& g)
{
    LogicGraphPainter::paintPanel (g, *this, graphArea);
    LogicGraphPainter::paintGrid (g, *this, graphArea);
    LogicGraphPainter::paintCurves (g, *this, getTransferPath(), getValuePath(),
                                    getNodeColourOf (*this, juce::Colour (LogicGraphPainter::defaultCurveColour)));
}
} // namespace control
} // namespace scriptnode
