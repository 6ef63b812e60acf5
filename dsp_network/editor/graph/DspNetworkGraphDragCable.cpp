#include "dsp_network/editor/graph/ContainerComponent.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"

// The cable that follows the mouse while a knob or modulation handle is dragged to its target.
// JUCE keeps its drag image private, so the container that starts the drag remembers the source
// and the graph draws the cable itself.

namespace scriptnode
{
DspNetworkGraph::DragCable::~DragCable()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void DspNetworkGraph::DragCable::start (juce::Component* dragSource)
{
    source = dragSource;

    if (dragSource != nullptr)
        screenPosition = dragSource->localPointToGlobal (dragSource->getLocalBounds().getCentre()).toFloat();

    juce::Desktop::getInstance().addGlobalMouseListener (this);
    startTimerHz (30);
    graph.repaint();
}

void DspNetworkGraph::DragCable::stop()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    source = nullptr;
    stopTimer();
    graph.repaint();
}

void DspNetworkGraph::DragCable::mouseDrag (const juce::MouseEvent& e)
{
    screenPosition = e.getScreenPosition().toFloat();
    graph.repaint();
}

void DspNetworkGraph::DragCable::timerCallback()
{
    auto* container = dynamic_cast<juce::DragAndDropContainer*> (graph.getRootComponent());

    if (source == nullptr || container == nullptr || ! container->isDragAndDropActive())
    {
        stop();
        return;
    }

    graph.repaint();
}

void ContainerComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (auto* g = findGraph())
        g->dragCable.start (details.sourceComponent.get());
}

void ContainerComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    if (auto* g = findGraph())
        g->dragCable.stop();
}
} // namespace scriptnode
