#pragma once

#include "common/TestHelpers.h"
#include "dsp_network/editor/graph/ContainerComponent.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "ui/lookandfeel/KeyMappingWindow.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/widgets/ZoomableViewport.h"

#include <gtest/gtest.h>

namespace scriptnode::test
{
/** A node without parameters or editor: the graph shows it as a plain 108 x 28 box. */
struct PlainNode : public NodeBase
{
    PlainNode (DspNetwork* n, juce::ValueTree d) : NodeBase (n, std::move (d)) {}
    void process (ProcessDataDyn&) override {}
    void processFrame (float*, int) override {}
    void reset() override {}
};

/** A clone container "clones" with n clones: chains c0, c1... each holding the math node g0, g1... */
inline juce::ValueTree cloneContainer (int numClones)
{
    auto box = node ("container.clone", "clones");
    juce::ValueTree nodes (GraphIds::Nodes);

    for (int i = 0; i < numClones; ++i)
        nodes.addChild (node ("container.chain", "c" + juce::String (i), { mathNode ("add", "g" + juce::String (i), 0.5) }), -1, nullptr);

    box.addChild (nodes, -1, nullptr);
    return box;
}

/** A window with the graph's key commands around a zoomable viewport that shows the graph. */
struct GraphWindow : public juce::Component,
                     public mivo::TopLevelWindowWithKeyMappings
{
    void initialiseAllKeyPresses() override
    {
        addShortcut ("Graph", GraphKeys::deselectAll, "Deselect all", juce::KeyPress (juce::KeyPress::escapeKey));
        addShortcut ("Graph", GraphKeys::fold, "Fold", juce::KeyPress ('f'));
        addShortcut ("Graph", GraphKeys::toggleBypass, "Bypass", juce::KeyPress ('b'));
        addShortcut ("Graph", GraphKeys::toggleCables, "Cables", juce::KeyPress ('c'));
        addShortcut ("Graph", GraphKeys::addBookmark, "Bookmark", juce::KeyPress ('k'));
        addShortcut ("Graph", GraphKeys::duplicate, "Duplicate", juce::KeyPress ('d'));
        addShortcut ("Graph", GraphKeys::zoomFit, "Zoom to fit", juce::KeyPress ('z'));
        addShortcut ("Graph", GraphKeys::zoomReset, "Fold unselected", juce::KeyPress ('r'));
        addShortcut ("Graph", GraphKeys::newNode, "New node", juce::KeyPress ('n'));
    }

    void resized() override
    {
        if (viewport != nullptr)
            viewport->setBounds (getLocalBounds());
    }

    std::unique_ptr<mivo::ZoomableViewport> viewport;
};

/** A network of plain nodes shown in a graph inside a window under the virtual display. */
struct GraphRig : public NetworkRig
{
    explicit GraphRig (juce::ValueTree root, bool poly = false) : NetworkRig (networkTree ("net", std::move (root)), poly) {}

    ~GraphRig()
    {
        window.viewport = nullptr;
        window.removeFromDesktop();
    }

    /** Adds a plain node to a container (by id) at the index (-1: the end). */
    PlainNode* addPlain (const juce::String& id, const juce::String& parent = "net", int index = -1)
    {
        auto t = node ("test.plain", id);
        auto* p = new PlainNode (network.get(), t);
        network->nodes.add (p);
        dynamic_cast<NodeContainer*> (network->getNodeWithId (parent))->getNodeTree().addChild (t, index, nullptr);
        return p;
    }

    /** Opens the window with a fresh graph of the network. */
    DspNetworkGraph& open (int width = 900, int height = 700)
    {
        graph = new DspNetworkGraph (network.get());
        window.viewport = std::make_unique<mivo::ZoomableViewport> (graph);
        window.addAndMakeVisible (window.viewport.get());
        window.setSize (width, height);
        window.addToDesktop (0);
        window.setVisible (true);
        mivo::test::pumpUntil ([&] { return graph->isShowing(); });
        return *graph;
    }

    /** Lets the asynchronous listeners deliver. */
    void settle (int ms = 80) { mivo::test::pumpMessages (ms); }

    ContainerComponent* container (const juce::String& id)
    {
        return dynamic_cast<ContainerComponent*> (graph->findComponentForNode (network->getNodeWithId (id)));
    }

    NodeComponent* box (const juce::String& id) { return graph->findComponentForNode (network->getNodeWithId (id)); }

    /** The centre of a box's header in window coordinates. */
    juce::Point<float> headerCentre (const juce::String& id)
    {
        auto* b = box (id);
        return window.getLocalPoint (&b->header, b->header.getLocalBounds().getCentre()).toFloat();
    }

    GraphWindow window;
    DspNetworkGraph* graph = nullptr; // owned by the viewport
};

/** The modulation drag handle inside a node's box, or null. */
inline ModulationSourceBaseComponent* handleOf (GraphRig& rig, const juce::String& id)
{
    if (auto* box = rig.box (id))
        for (auto* c : box->getChildren())
            if (auto* h = dynamic_cast<ModulationSourceBaseComponent*> (c))
                return h;

    return nullptr;
}

/** The editor a node's box holds, as the type the test expects (null when it is another). */
template <typename EditorType>
EditorType* editorOf (GraphRig& rig, const juce::String& id)
{
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box (id));
    return box != nullptr ? dynamic_cast<EditorType*> (box->getExtraComponent()) : nullptr;
}

inline void setParameter (GraphRig& rig, const juce::String& id, int index, double value)
{
    rig.network->getNodeWithId (id)->getParameterFromIndex (index)->setValueSync (value);
}

inline ParameterSlider* knobOf (GraphRig& rig, const juce::String& id, int index = 0)
{
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box (id));
    return box != nullptr ? box->getSlider (index) : nullptr;
}

/** What the component draws, at one pixel per unit. */
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace scriptnode::test
