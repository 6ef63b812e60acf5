/*
 * Puts a compiled object to work as a graph node. Its parameter descriptions are matched with the
 * saved tree and become live parameters, processing calls are forwarded unless the node is
 * bypassed, and the parameter count and extra view decide the size on the canvas. Preparation
 * reaches the object even in bypass, so switching bypass off needs no new prepare. Errors found on
 * the way are stored with the network's exception handler.
 */
#include "dsp_network/network/InterpretedNode.h"

#include "dsp_network/data/DataSlots.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/NodeProfiler.h"
#include "dsp_network/network/NodeViews.h"

namespace scriptnode
{
WrapperNode::WrapperNode (DspNetwork* n, juce::ValueTree d) : NodeBase (n, std::move (d)) {}

WrapperNode::~WrapperNode() = default;

void WrapperNode::setupDataHolder (OpaqueNode& o)
{
    if (OpaqueNodeDataHolder::hasDataObjects (o))
        dataHolder = std::make_unique<OpaqueNodeDataHolder> (o, this);
}

juce::Component* WrapperNode::createExtraComponent (mivo::PooledUIUpdater* updater)
{
    // An editor made for the data slots gets the holder instead of the object, and there is no
    // view when the object declared no data.
    if (extraEditor.forDataHolder)
        return dataHolder != nullptr ? extraEditor.build (dataHolder.get(), updater) : nullptr;

    return extraEditor.build (getWrappedObject(), updater);
}

// Tries the wider grids first so that rows come out full: 6 fails 5 and 4 and gives 3, 8 gives 4,
// while 11 fits none and falls back to 5.
int WrapperNode::getNumColumns (int n)
{
    if (n == 7)
        return 4;

    if (n <= 0)
        return 0;

    for (int c : { 5, 4, 3, 2 })
        if (n % c == 0)
            return c;

    return n == 1 ? 1 : 5;
}

juce::Rectangle<int> WrapperNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    const int n = getNumParameters();
    int columns = getNumColumns (n);
    const auto extra = getExtraComponentBounds();

    int height = (getEmbeddedNetwork() != nullptr ? 48 : 24) + extra.getHeight();
    int width = 0;

    if (columns == 0)
    {
        width = extra.getWidth() > 0 ? extra.getWidth() : 256;
    }
    else
    {
        // Rounds up: 7 parameters in 4 columns need (7 + 3) / 4 = 2 rows, so without an extra view
        // or embedded network the box is 400 x 156 before the margin of 20.
        const int rows = (n + columns - 1) / columns;
        height += 66 * rows;
        columns = juce::jmin (columns, n);
        width = 100 * columns;
    }

    width = juce::jmax (width, extra.getWidth());

    // The -10 origin is dropped by withPosition; what counts here is the size.
    const auto b = getBoundsToDisplay ({ -10, -10, juce::jmax (0, width + 20), juce::jmax (0, height + 20) });
    return b.withPosition (topLeft);
}

void WrapperNode::releaseDataHolder()
{
    // In InterpretedNode the base with the object is destroyed before this class's members, so
    // waiting for the member destructor would leave the slots bound to a dead object.
    dataHolder.reset();
}

void WrapperNode::buildParameters (const ParameterDataList& descriptions)
{
    auto pTree = getParameterTree();
    auto* network = getRootNetwork();

    // A list the network cannot rely on (ids missing or too long, gaps in the indexes) is
    // reported for the node; the parameters it does describe are still built.
    const auto check = validateParameterList (descriptions);

    if (check.failed() && network != nullptr)
        network->getExceptionHandler().addError (this, Error { 8, 0, 0 },
                                                 "Error when loading " + getId() + ": " + check.getErrorMessage());

    // Names are compared by position here but looked up by name below, so a reordered list is
    // reported and still finds its saved children. An empty tree belongs to a new node and is no
    // mismatch.
    if (pTree.getNumChildren() > 0 && ! descriptions.isEmpty())
    {
        for (int i = 0; i < descriptions.size(); ++i)
        {
            if (pTree.getChild (i)[GraphIds::ID].toString() == descriptions[i].getId())
                continue;

            juce::String m;
            m << "Error when loading " << getId() << ": Wrong parameter list in XML data:  \n" << "> ";

            for (const auto& c : pTree)
                m << "`" << c[GraphIds::ID].toString() << "`, ";

            m << "  \nExpected parameter list:  \n> ";

            for (const auto& d : descriptions)
                m << "`" << d.getId() << "`, ";

            if (network != nullptr)
                network->getExceptionHandler().addError (this, Error { 8, 0, 0 }, m);
        }
    }

    for (const auto& d : descriptions)
    {
        if (! d.isValid())
            continue;

        auto child = pTree.getChildWithProperty (GraphIds::ID, d.getId());

        if (! child.isValid())
        {
            child = d.toParameterTree();
            pTree.addChild (child, -1, getUndoManager());
        }

        // The child must already be in the tree, because addParameter sorts by its position there.
        auto* p = new Parameter (this, child);
        addParameter (p);
        p->setDynamicParameter (new parameter::dynamic_base (d.callback));
    }
}

void prepareWrappedObject (NodeBase& node, OpaqueNode& obj, PrepareSpecs ps)
{
    auto* network = node.getRootNetwork();

    // Drops errors of an earlier attempt, apart from the kinds the mask spares, so that a node
    // which now prepares does not keep them.
    if (network != nullptr)
        network->getExceptionHandler().removeError (&node, NodeErrorHandler::allButCableKinds);

    try
    {
        // The opaque node's prepare resets as well.
        if (obj.hasObject())
            obj.prepare (ps);
    }
    catch (Error& e)
    {
        if (network != nullptr)
            network->getExceptionHandler().addError (&node, e, {});
    }
}

void InterpretedNode::prepare (PrepareSpecs ps)
{
    // The object comes first because the base class then sends the parameter values again. A
    // raised error is caught inside, so the base is prepared in either case.
    prepareWrappedObject (*this, obj, ps);
    NodeBase::prepare (ps);
}

void InterpretedNode::process (ProcessDataDyn& data)
{
    // Created before the bypass test, so its scope covers bypassed blocks too.
    NodeProfiler np (this, data.getNumSamples());

    // In bypass the buffer is left untouched and the signal passes through.
    if (! isBypassed())
        obj.process (data);
}

void InterpretedNode::processFrame (float* frame, int numChannels)
{
    if (isBypassed())
        return;

    obj.processFrame (frame, numChannels);
}

void InterpretedNode::processMonoFrame (float* frame)
{
    if (! isBypassed())
        obj.processFrame (frame, 1);
}

void InterpretedNode::processStereoFrame (float* frame)
{
    if (! isBypassed())
        obj.processFrame (frame, 2);
}

void InterpretedNode::reset()
{
    if (! isBypassed())
        obj.reset();
}

NodeComponent* WrapperNode::createComponent()
{
    return NodeView<WrapperNode>::createFor (*this);
}

juce::Rectangle<int> WrapperNode::getExtraComponentBounds() const
{
    // Measured once: the interface library builds the view to read its size.
    if (cachedExtraSize.y == -1)
    {
        // A view of size 0 x 0 is cached as well; -1 alone means not yet measured.
        const auto b = NodeView<WrapperNode>::getExtraBounds (*this);
        cachedExtraSize = { b.getWidth(), b.getHeight() };
    }

    return { 0, 0, cachedExtraSize.x, cachedExtraSize.y };
}
} // namespace scriptnode
