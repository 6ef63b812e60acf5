#include "dsp_network/editor/nodes/NodeMenuActions.h"

#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"
#include "toolkit/SafePaths.h"
#include "ui/widgets/ZoomableViewport.h"

namespace scriptnode
{
namespace
{
bool openNodeProperties (NodeComponent& box, NodeBase& n)
{
    auto* vp = box.findParentComponentOfClass<mivo::ZoomableViewport>();

    if (vp == nullptr)
        return false;

    auto* editor = new PropertyEditor (&n, false, n.getValueTree(), {}, true);
    editor->setName ("Edit Properties");
    vp->showPopup (editor, vp->getLocalArea (&box, box.getLocalBounds()));
    return true;
}

/** The box as it shows now, as a PNG file; written beside the target first, so a failed write
    leaves an existing file as it was. */
bool writeScreenshot (NodeComponent& box, const juce::File& target)
{
    const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

    if (! image.isValid())
        return false;

    juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

/** Asks where to save the screenshot of the box, then writes it there. */
bool createScreenshot (NodeComponent& box, NodeBase& n)
{
    mivo::FileChooserRequest request;
    request.title = "Save a screenshot of " + n.getId();
    request.start = juce::File::getSpecialLocation (juce::File::userPicturesDirectory).getChildFile (n.getId() + ".png");
    request.patterns = "*.png";
    request.saveMode = true;

    juce::Component::SafePointer<NodeComponent> safeBox (&box);

    mivo::chooseFileAsync (request, [safeBox] (juce::File target)
    {
        // Cancelled, or the box went while the chooser was open.
        if (target == juce::File() || safeBox == nullptr)
            return;

        // A chosen "Filter 1.0" keeps its dot: "Filter 1.0.png".
        target = mivo::SafePaths::withExtensionAdded (target, ".png");

        if (! writeScreenshot (*safeBox, target))
            mivo::showMessageBox ("Screenshot", "The screenshot could not be written to " + target.getFullPathName(),
                                  3);
    });

    return true;
}

bool wrapIntoContainer (NodeComponent& box, NodeBase& n, int id)
{
    auto* graph = box.findGraph();
    auto* network = n.getRootNetwork();

    if (graph == nullptr || network == nullptr)
        return false;

    // The graph wraps its selection: the box's node alone.
    network->deselectAll();
    network->addToSelection (&n, 0);
    return DspNetworkGraph::Actions::wrapSelection (*graph, DspNetworkGraph::Actions::getWrapContainerPath (id)) != nullptr;
}
} // namespace

std::pair<NodeBase*, NodeBase*> NodeMenuActions::surround (NodeBase& n, const juce::String& before, const juce::String& after)
{
    auto* network = n.getRootNetwork();
    auto parent = n.getValueTree().getParent();

    if (network == nullptr || ! parent.isValid())
        return {};

    auto* first = network->create (before, {});
    auto* second = network->create (after, {});

    if (first == nullptr || second == nullptr)
        return {};

    auto* um = network->getUndoManager();
    const int index = parent.indexOf (n.getValueTree());
    parent.addChild (first->getValueTree(), index, um);
    parent.addChild (second->getValueTree(), index + 2, um);
    return { first, second };
}

bool NodeMenuActions::perform (NodeComponent& box, int id)
{
    NodeBase::Ptr n (box.getNode());

    if (n == nullptr)
        return false;

    switch (id)
    {
        case exportSnippet: return NodeClipboard::copyNode (n.get());
        case editProperties: return openNodeProperties (box, *n);
        case createScreenshot: return scriptnode::createScreenshot (box, *n);

        case surroundWithFeedback:
        {
            // The receive node takes what the send node wrote in the block before.
            auto [receive, send] = surround (*n, "routing.receive", "routing.send");

            if (send == nullptr)
                return false;

            send->setNodePropertyValue ("Connection", receive->getId());
            return true;
        }

        case surroundWithMidSide: return surround (*n, "routing.ms_encode", "routing.ms_decode").first != nullptr;

        default: break;
    }

    if (id >= firstWrapId && id <= lastWrapId)
        return wrapIntoContainer (box, *n, id);

    // The class exporters need a C++ writer of networks, which the engine does not have.
    return false;
}
} // namespace scriptnode
