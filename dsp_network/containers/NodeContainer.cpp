/*
 * Mirrors a container's "Nodes" tree as a run-time child list and passes preparation, reset and
 * traversal on to those children. initListeners() replays the stored children through the same
 * handlers that later tree changes use, so loading and editing share one path. Each change of the
 * child list updates the frame program and, once specs are known, prepares the container again,
 * which leads back to prepareNodes(). Parameter trees are turned into macro parameters in the same
 * way, while containers with a fixed list create theirs through initFixedParameters().
 */
#include "dsp_network/containers/NodeContainer.h"

#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/ContainerHelpers.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeViews.h"

namespace scriptnode
{
NodeContainer::~NodeContainer()
{
    // The trees are valid only after initListeners() has bound them; without the parameter
    // listener, parametersTree stays invalid for good.
    if (parametersTree.isValid())
        parametersTree.removeListener (this);

    if (nodesTree.isValid())
        nodesTree.removeListener (this);

    childList.clear();
    frameSteps.clear();
    strongChildList.clear();
}

juce::ValueTree NodeContainer::getNodeTree()
{
    auto* n = asNode();
    return n->getValueTree().getOrCreateChildWithName (GraphIds::Nodes, n->getUndoManager());
}

// The connection entry identifies its target by node id and parameter id. A void result means that
// nothing was connected, which SerialNode::addModulationConnection() takes as its cue to try the
// base class instead.
juce::var NodeContainer::addMacroConnection (const juce::var& source, Parameter* target)
{
    auto* self = asNode();
    auto* macro = dynamic_cast<MacroParameter*> (self->getParameterFromName (source.toString()));

    // The cast also gives null when the name belongs to no parameter or to one that is not a
    // macro, so both cases end here without touching any tree.
    if (macro == nullptr || target == nullptr || target->getParentNode() == nullptr)
        return {};

    auto* network = self->getRootNetwork();
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;
    auto entry = ConnectionSourceManager::findOrAddConnection (macro->getConnectionTree(), target->getParentNode()->getId(),
                                                               target->getId(), um);
    target->getTreeWithValue().setProperty (ConnectionIds::Automated, true, um);
    target->connectionTree = entry;
    return ConnectionSourceManager::createConnectionObject (network, entry);
}

bool NodeContainer::hasHiddenCloneRow() const
{
    auto* clone = dynamic_cast<const CloneNode*> (asNode());

    if (clone == nullptr)
        return false;

    for (int i = 0; i < getNumChildNodes(); ++i)
        if (! clone->isCloneShown (i))
            return true;

    // With every clone shown, the row still appears if a displayed range is stored and ShowClones
    // is off.
    const auto d = asNode()->getValueTree();
    return ! (bool) d[GraphIds::ShowClones] && d.hasProperty (GraphIds::DisplayedClones);
}

juce::Rectangle<int> NodeContainer::getContainerBounds (bool vertical, juce::Point<int> topLeft) const
{
    auto* n = asNode();
    auto* clone = dynamic_cast<const CloneNode*> (n);
    const auto d = n->getValueTree();

    const int titleWidth = (int) (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (n->getId()) + 96.0f);
    // Each parameter asks for 100 pixels, with 128 as the minimum: one parameter gives 128, three
    // give 300, and a longer title can widen either.
    int width = juce::jmax (juce::jmax (128, 100 * n->getNumParameters()), titleWidth);
    const int startY = (bool) d[GraphIds::ShowParameters] ? 144 : 58;
    int height = startY;
    const bool extraRow = hasHiddenCloneRow();

    auto isShown = [&] (int i) { return clone == nullptr || clone->isCloneShown (i); };

    if (vertical)
    {
        // Stacked children add their heights plus 10 each, and the widest one sets the width.
        // Without the parameter row, children 100 and 50 high give 58 + 110 + 60 = 228, and the
        // final 24 makes 252.
        int y = 10;

        for (int i = 0; i < getNumChildNodes(); ++i)
        {
            auto* c = getChildNode (i);

            if (c == nullptr || ! isShown (i))
                continue;

            const auto b = c->getPositionInCanvas ({ 10, y });
            width = juce::jmax (width, b.getWidth());
            height += b.getHeight() + 10;
            y += b.getHeight();
        }

        return { topLeft.x, topLeft.y, width + 20, height + (extraRow ? 128 : 0) + 24 };
    }

    // Side by side, x moves past each child and a gap of 10, and the lowest bottom edge sets the
    // height. Children 200 and 150 wide take x from 10 to 220 and then 380, which becomes the
    // width if nothing else is wider.
    int x = 10;

    for (int i = 0; i < getNumChildNodes(); ++i)
    {
        auto* c = getChildNode (i);

        if (c == nullptr || ! isShown (i))
            continue;

        const auto b = c->getPositionInCanvas ({ x, startY });
        height = juce::jmax (height, b.getBottom());
        x += b.getWidth() + 10;
        width = juce::jmax (width, x);
    }

    return { topLeft.x, topLeft.y, width + (extraRow ? 128 : 0), height + 34 };
}

void NodeContainer::initListeners (bool withParameterListener)
{
    // JUCE attaches listeners to the ValueTree object itself, not to the shared data behind it, so
    // the tree must be kept as a member for callbacks to keep arriving.
    nodesTree = getNodeTree();
    nodesTree.addListener (this);

    for (auto c : nodesTree)
        nodesChanged (c, true);

    if (withParameterListener)
    {
        parametersTree = asNode()->getParameterTree();
        parametersTree.addListener (this);

        for (auto c : parametersTree)
            parameterAddedOrRemoved (c, true);
    }
}

void NodeContainer::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // JUCE also reports changes deeper in the tree, such as a node added to a nested container.
    // Comparing the parent keeps this container to its own direct children.
    if (parent == nodesTree)
        nodesChanged (child, true);
    else if (parametersTree.isValid() && parent == parametersTree)
        parameterAddedOrRemoved (child, true);
}

void NodeContainer::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == nodesTree)
        nodesChanged (child, false);
    else if (parametersTree.isValid() && parent == parametersTree)
        parameterAddedOrRemoved (child, false);
}

void NodeContainer::parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    auto* self = asNode();
    auto* network = self->getRootNetwork();

    if (network != nullptr)
        network->getExceptionHandler().removeError (self, Error::CloneChildMismatch);

    if (wasAdded)
    {
        if (child.getType() != GraphIds::Parameter)
            return;

        // The error is only reported; the parameter is still created below.
        if (network != nullptr && ContainerHelpers::findParentCloneNode (self) != nullptr)
            network->getExceptionHandler().addError (self, Error { Error::CloneChildMismatch, 0, 0 },
                                                     "A cloned container must not have any parameters of its own");

        self->addParameter (new MacroParameter (self, child));
        return;
    }

    // Parameters are matched by tree identity, not by name, so a different tree with the same ID
    // is not mistaken for the removed one.
    for (int i = 0; i < self->getNumParameters(); ++i)
    {
        if (self->getParameterFromIndex (i)->getTreeWithValue() == child)
        {
            self->removeParameter (i);
            return;
        }
    }
}

void NodeContainer::initFixedParameters()
{
    if (! hasFixedParameters())
        return;

    auto* self = asNode();
    auto parameterTree = self->getParameterTree();

    for (auto& d : createInternalParameterList())
    {
        // A stored tree with this ID is reused together with its saved properties; only a missing
        // one is built from the description and added with undo.
        auto t = parameterTree.getChildWithProperty (GraphIds::ID, d.getId());

        if (! t.isValid())
        {
            t = d.toParameterTree();
            parameterTree.addChild (t, -1, self->getUndoManager());
        }

        auto* p = new Parameter (self, t);
        p->setDynamicParameter (new parameter::dynamic_base (d.callback));
        p->valueNames = d.valueNames;
        self->addParameter (p);
    }
}

void NodeContainer::nodesChanged (juce::ValueTree child, bool wasAdded)
{
    auto* self = asNode();
    auto* network = self->getRootNetwork();

    if (network == nullptr)
        return;

    auto* node = network->getNodeForValueTree (child);

    if (node != nullptr)
    {
        if (wasAdded)
        {
            // A node that is already listed is left alone, so a repeated notification neither
            // duplicates it nor prepares the container again.
            for (auto& c : childList)
                if (c.get() == node)
                    return;

            node->setParentNode (NodeBase::WeakPtr (self));
        }
        else
        {
            node->setParentNode (nullptr);
        }

        {
            // The child list, the frame program and the new preparation change under one lock, so
            // a reader holding the lock can't see a new list with old frame steps.
            mivo::ReadWriteSpinLock::ScopedWriteLock sl (network->getNetworkLock(), network->shouldLockForStructureChange());

            if (wasAdded)
                childList.insert (nodesTree.indexOf (child), NodeBase::WeakPtr (node));
            else
                childList.removeFirstMatchingValue (NodeBase::WeakPtr (node));

            frameSteps.rebuild (childList);
            updateChannels();

            strongChildList.clear();

            for (auto& c : childList)
                if (auto* n = c.get())
                    strongChildList.add (n);
        }

        // Called after the scope above has released the network lock.
        network->runPostInitFunctions();
    }
}

void NodeContainer::updateChannels()
{
    auto* self = asNode();
    channelLayoutChanged (nullptr);

    // The rate stays 0 until prepareNodes() has run, so children added before the first
    // preparation only update the layout and are prepared later with the rest.
    if (lastSampleRate > 0.0)
    {
        PrepareSpecs ps;
        // These are the container's own incoming values, not those of its children. Feeding the
        // children's values back would apply a reshaping container's factor again on each change.
        ps.sampleRate = lastSampleRate;
        ps.blockSize = lastBlockSize;
        ps.numChannels = self->getPreparedSpecs().numChannels;
        ps.voiceIndex = voiceIndex;

        try
        {
            self->prepare (ps);
        }
        catch (Error& e)
        {
            // Stored here because this runs inside a tree callback, where no parent's
            // prepareNodes() is waiting to catch it.
            if (auto* network = self->getRootNetwork())
                network->getExceptionHandler().addError (self, e, {});
        }
    }
}

void NodeContainer::prepareNodes (PrepareSpecs& ps)
{
    frameSteps.rebuild (childList);

    // Stored before the two getters below are called, since they derive the children's values from
    // these members.
    lastSampleRate = ps.sampleRate;
    lastBlockSize = ps.blockSize;
    voiceIndex = ps.voiceIndex;

    ps.sampleRate = getSampleRateForChildNodes();
    ps.blockSize = getBlockSizeForChildNodes();

    auto* network = asNode()->getRootNetwork();

    for (auto& c : childList)
    {
        auto* n = c.get();

        if (n == nullptr)
            continue;

        // Clears what an earlier preparation left behind, so a child that now succeeds doesn't
        // keep its old error; the cable kinds are kept.
        if (network != nullptr)
            network->getExceptionHandler().removeError (n, NodeErrorHandler::allButCableKinds);

        // Caught per child, so one failure doesn't keep the siblings from being prepared. A child
        // whose prepare() throws is not reset.
        try
        {
            n->prepare (ps);
            n->reset();
        }
        catch (Error& e)
        {
            if (network != nullptr)
                network->getExceptionHandler().addError (n, e, {});
        }
    }
}

void NodeContainer::resetChildNodes()
{
    for (auto& c : childList)
        if (auto* n = c.get())
            n->reset();
}

// Visits the container first and then each child's subtree in order. The first callback that
// returns true ends the whole walk, and that result is passed up through all levels.
bool NodeContainer::forEachNode (const std::function<bool (NodeBase::WeakPtr)>& f)
{
    if (f (NodeBase::WeakPtr (asNode())))
        return true;

    for (auto& c : childList)
        if (auto* n = c.get())
            if (n->forEach (f))
                return true;

    return false;
}

bool NodeContainer::isPolyphonicContainer() const
{
    auto* self = asNode();

    if (auto* parent = dynamic_cast<NodeContainer*> (self->getParentNode()))
        return parent->isPolyphonicContainer();

    if (auto* network = self->getRootNetwork())
        return network->isPolyphonic();

    return false;
}

//==============================================================================
SerialNode::SerialNode (DspNetwork* n, juce::ValueTree d) : NodeBase (n, std::move (d))
{
    isVertical.initialise (this);
}

void SerialNode::prepare (PrepareSpecs ps)
{
    NodeBase::prepare (ps);
    // prepareNodes() overwrites rate and block size in its argument with the children's values, so
    // it gets a copy of its own.
    auto copy = ps;
    prepareNodes (copy);
}

NodeComponent* SerialNode::createComponent()
{
    return NodeView<SerialNode>::createFor (*this);
}
} // namespace scriptnode
