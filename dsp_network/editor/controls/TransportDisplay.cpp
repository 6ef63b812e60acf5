/*
 * Shows the engine's play state as an icon beside a drag handle. The timer finds the main
 * controller through the component's parents, since the factory's object is not used, and stores
 * whether it plays; paint() turns that flag into an icon name, and the name into a path fitted
 * into the area that resized() computed.
 */
#include "dsp_network/editor/controls/TransportDisplay.h"

#include "controller/ControlledObject.h"
#include "controller/MainController.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::TransportDisplay> (void*, mivo::PooledUIUpdater* updater)
{
    return new control::TransportDisplay (updater);
}

namespace control
{
TransportDisplay::TransportDisplay (mivo::PooledUIUpdater* updater) : SimpleTimer (updater), dragger (updater)
{
    setSize (128, 32);
    addAndMakeVisible (dragger);
}

juce::Path TransportDisplay::createTransportPath (const juce::String& name)
{
    juce::Path p;

    if (name == "Start")
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    else if (name == "Stop")
        p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);

    return p;
}

void TransportDisplay::resized()
{
    const int s = juce::jmin (getWidth(), getHeight());
    // At 128 x 32 the icon gets a 24 x 24 area at (4, 4) and the handle the 96 pixels right of the
    // square. The clamps keep tiny sizes from giving negative extents.
    iconArea = juce::Rectangle<int> (4, 4, juce::jmax (0, s - 8), juce::jmax (0, getHeight() - 8)).toFloat();
    dragger.setBounds (s, 0, getWidth() - s, getHeight());
    repaint();
}

void TransportDisplay::timerCallback()
{
    // Only the nearest owner that knows the engine is asked; a graph shown on its own has none,
    // so the network of the box stands in.
    const mivo::MainController* mc = nullptr;

    if (auto* owner = findParentComponentOfClass<mivo::ControlledObject>())
        mc = owner->getMainController();
    else if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (auto* network = nc->getNetwork())
            mc = network->getMainController();

    // With no controller in reach the last known state stays, which is "Stop" at the start.
    if (mc != nullptr)
    {
        const bool nowPlaying = mc->isPlaying();

        // The play state is all the timer can change in the picture, so an unchanged state needs
        // no repaint.
        if (nowPlaying != playing)
        {
            playing = nowPlaying;
            repaint();
        }
    }
}

void TransportDisplay::paint (juce::Graphics& g)
{
    auto p = createTransportPath (getIconName());

    if (p.isEmpty())
        return;

    p.scaleToFit (iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), true);
    g.setColour (juce::Colour (0xCCFFFFFF));
    g.fillPath (p);
}
} // namespace control
} // namespace scriptnode
