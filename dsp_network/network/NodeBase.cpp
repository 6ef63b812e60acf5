/*
 * Keeps a graph node in step with its value tree. Bypass and frozen state follow the tree through
 * the property listener, and the live parameters are held in the order of their tree children.
 * Parents, activity and the source of a dynamic bypass are found by walking the tree upwards or
 * searching it. Bypass can also change without a tree edit, through a dynamic parameter. The last
 * part computes box sizes from fold state, comment and errors.
 */
#include "dsp_network/network/NodeBase.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeColours.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/NodeViews.h"

#include <functional>

namespace scriptnode
{
NodeBase::Holder::~Holder()
{
    root = nullptr;
    nodes.clear();
    // Cleared last, so weak references to the holder still resolve while the nodes are released.
    masterReference.clear();
}

NodeBase::NodeBase (DspNetwork* network, juce::ValueTree tree)
    : nodeTree (std::move (tree)), rootNetwork (network)
{
    idAtCreation = getId();
    lastKnownId = idAtCreation;

    // Written before the listener is added, so this first value does not come back as a change.
    if (! nodeTree.hasProperty (GraphIds::Bypassed))
        nodeTree.setProperty (GraphIds::Bypassed, false, getUndoManager());

    bypassed = (bool) nodeTree[GraphIds::Bypassed];
    nodeTree.addListener (this);

    setDefaultValue (GraphIds::NodeColour, 0);
    setDefaultValue (GraphIds::Comment, juce::String());
}

NodeBase::~NodeBase()
{
    // Stops tree callbacks first; the parameters then go while weak references to the node are
    // still valid.
    nodeTree.removeListener (this);
    parameters.clear();
    masterReference.clear();
}

void NodeBase::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // A tree listener also hears changes in its subtrees. Without the comparison, bypassing a node
    // nested in this one would bypass this one too.
    if (t == nodeTree && id == GraphIds::Bypassed)
        setBypassed ((bool) nodeTree[GraphIds::Bypassed]);

    if (t == nodeTree && id == GraphIds::Frozen)
        updateFrozenState();
}

void NodeBase::setEmbeddedNetwork (DspNetwork* n)
{
    embeddedNetwork = n;

    if (n != nullptr && n->getProjectNodeHolder().isLoaded())
    {
        // Written where the tree has no Frozen value; a stored false is kept. The direct call
        // below is needed for that case, since an unchanged property triggers no callback.
        setDefaultValue (GraphIds::Frozen, true);
        updateFrozenState();
    }
}

DspNetwork* NodeBase::getEmbeddedNetwork() const
{
    return embeddedNetwork.get();
}

void NodeBase::updateFrozenState()
{
    auto* embedded = embeddedNetwork.get();

    if (embedded == nullptr || ! embedded->getProjectNodeHolder().isLoaded())
        return;

    try
    {
        embedded->setUseFrozenNode ((bool) nodeTree[GraphIds::Frozen]);
    }
    catch (Error& e)
    {
        // The error is filed with the network that contains this node, not with the embedded one
        // that raised it.
        if (auto* n = getRootNetwork())
            n->getExceptionHandler().addError (this, e, {});
    }
}

DspNetwork* NodeBase::getRootNetwork() const
{
    return rootNetwork.get();
}

juce::UndoManager* NodeBase::getUndoManager (bool returnIfPending) const
{
    if (auto* n = getRootNetwork())
        return n->getUndoManager (returnIfPending);

    return nullptr;
}

void NodeBase::prepare (PrepareSpecs ps)
{
    if (currentSpecs.numChannels == 0)
        setBypassed (bypassed.load());

    currentSpecs = ps;
    // The time measured under the old specs says nothing about the new ones.
    processingTime = 0.0;

    // Sends the current values again after a change of specs. Parameters flagged Automated are
    // left out, and a missing flag counts as false.
    for (auto* p : parameters)
        if (! (bool) p->getTreeWithValue().getProperty (GraphIds::Automated, false))
            p->setValueAsync (p->getValue());
}

void NodeBase::setBypassed (bool shouldBeBypassed)
{
    // Counts real changes: starting from false, the calls true, true, false add 2. The tree is not
    // written, so its Bypassed property can differ from the live state.
    if (bypassed.exchange (shouldBeBypassed) != shouldBeBypassed)
        bypassChanges.fetch_add (1, std::memory_order_release);
}

juce::ValueTree NodeBase::getPropertyTree()
{
    return nodeTree.getOrCreateChildWithName (GraphIds::Properties, getUndoManager());
}

juce::ValueTree NodeBase::getParameterTree()
{
    return nodeTree.getOrCreateChildWithName (GraphIds::Parameters, getUndoManager());
}

// Writes a property of the node's own tree, unlike setNodePropertyValue, which edits an entry
// below Properties. Called from another thread, it returns before the edit has happened, hence the
// captured copies.
void NodeBase::setNodeProperty (const juce::Identifier& id, const juce::var& value)
{
    // Trees and the undo history belong to the message thread.
    editOnMessageThread (this, [id, value] (NodeBase& n) { n.nodeTree.setProperty (id, value, n.getUndoManager()); });
}

// Defaults bypass the undo history, so undo does not step through them.
void NodeBase::setDefaultValue (const juce::Identifier& id, const juce::var& value)
{
    if (! nodeTree.hasProperty (id))
        nodeTree.setProperty (id, value, nullptr);
}

bool NodeBase::hasNodeProperty (const juce::Identifier& id) const
{
    // Looks the child up without creating it, so a mere query leaves the tree unchanged; with no
    // Properties child the result is false.
    return nodeTree.getChildWithName (GraphIds::Properties).getChildWithProperty (GraphIds::ID, id.toString()).isValid();
}

juce::var NodeBase::getNodePropertyValue (const juce::Identifier& id)
{
    // Creates the Properties child if the node has none. An unknown id reads as an undefined var.
    auto child = getPropertyTree().getChildWithProperty (GraphIds::ID, id.toString());
    return child.isValid() ? child[GraphIds::Value] : juce::var();
}

void NodeBase::setNodePropertyValue (const juce::Identifier& id, const juce::var& value)
{
    auto child = getPropertyTree().getChildWithProperty (GraphIds::ID, id.toString());

    // An unknown id is ignored; no entry is made for it.
    if (child.isValid())
        child.setProperty (GraphIds::Value, value, getUndoManager());
}

Parameter* NodeBase::getParameterFromIndex (int index) const
{
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index].get() : nullptr;
}

Parameter* NodeBase::getParameterFromName (const juce::String& id) const
{
    for (auto* p : parameters)
        if (p->getId() == id)
            return p;

    return nullptr;
}

// Inserts by position in the parameter tree. With entries at 0, 1 and 3, a new one at 2 moves lo
// to 2 after the first step and hi to 2 after the second, so it lands between 1 and 3. A tree
// without a parent has position -1 and goes to the front.
void NodeBase::addParameter (Parameter* p)
{
    auto indexOf = [] (Parameter* x) { return x->getTreeWithValue().getParent().indexOf (x->getTreeWithValue()); };
    const int index = indexOf (p);

    // Halving search; an equal position goes after the existing entry.
    int lo = 0, hi = parameters.size();

    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;

        if (indexOf (parameters[mid].get()) <= index)
            lo = mid + 1;
        else
            hi = mid;
    }

    parameters.insert (lo, p);
}

void NodeBase::removeParameter (int index)
{
    if (juce::isPositiveAndBelow (index, parameters.size()))
        parameters.remove (index);
}

NodeBase* NodeBase::getParentNode() const
{
    if (auto* p = parentNode.get())
        return p;

    // Without an explicit parent the tree decides: a node lies in its container's child list, so
    // the container is two levels up. If something other than a Node is there, the result is null.
    auto grandParent = nodeTree.getParent().getParent();

    if (grandParent.isValid() && grandParent.hasType (GraphIds::Node))
        if (auto* n = getRootNetwork())
            return n->getNodeForValueTree (grandParent);

    return nullptr;
}

void NodeBase::setParentNode (WeakPtr newParent)
{
    // A null parent means the node is being detached, so stored errors of the visited nodes are
    // removed, apart from the kinds the mask spares.
    if (newParent == nullptr)
    {
        if (auto* n = getRootNetwork())
        {
            forEach ([n] (WeakPtr node)
            {
                if (node != nullptr)
                    n->getExceptionHandler().removeError (node.get(), NodeErrorHandler::allButCableKinds);

                return false;
            });
        }
    }

    parentNode = newParent;
}

// The plain test asks for a direct parent, the recursive one for a Network further up. A node
// inside a detached container passes the first and fails the second.
bool NodeBase::isActive (bool recursive) const
{
    if (! recursive)
        return nodeTree.getParent().isValid();

    auto t = nodeTree.getParent();

    while (t.isValid())
    {
        if (t.hasType (GraphIds::Network))
            return true;

        t = t.getParent();
    }

    return false;
}

// Names what drives this node's bypass, such as "lfo.Rate" for a parameter or "switch[2]" for the
// third switch target; other sources give the node id alone. The text is cached, so call with
// forceUpdate after connections have changed. It is empty if no connection is found.
juce::String NodeBase::getDynamicBypassSource (bool forceUpdate)
{
    if (! forceUpdate)
        return dynamicBypassSource;

    dynamicBypassSource = {};
    auto* network = getRootNetwork();

    if (network == nullptr)
        return dynamicBypassSource;

    const auto id = getId();
    juce::ValueTree found;

    // Depth-first search that stops at the first connection to this node's Bypassed parameter.
    std::function<bool (const juce::ValueTree&)> search = [&] (const juce::ValueTree& t)
    {
        if (t.hasType (GraphIds::Connection) && t[GraphIds::NodeId].toString() == id
            && t[GraphIds::ParameterId].toString() == GraphIds::Bypassed.toString())
        {
            found = t;
            return true;
        }

        for (const auto& c : t)
            if (search (c))
                return true;

        return false;
    };

    if (! search (network->getValueTree()))
        return dynamicBypassSource;

    juce::ValueTree parameterTree, switchTarget, switchTargets;
    auto t = found.getParent();

    // Climbs from the connection to the nearest node and remembers the innermost parameter or
    // switch target on the way.
    while (t.isValid() && ! t.hasType (GraphIds::Node))
    {
        if (t.hasType (GraphIds::Parameter) && ! parameterTree.isValid())
            parameterTree = t;

        if (t.hasType (GraphIds::SwitchTarget) && ! switchTarget.isValid())
            switchTarget = t;

        if (t.hasType (GraphIds::SwitchTargets) && ! switchTargets.isValid())
            switchTargets = t;

        t = t.getParent();
    }

    if (! t.isValid())
        return dynamicBypassSource;

    dynamicBypassSource = t[GraphIds::ID].toString();

    if (parameterTree.isValid())
        dynamicBypassSource << "." << parameterTree[GraphIds::ID].toString();
    else if (switchTargets.isValid())
        dynamicBypassSource << "[" << juce::String (switchTargets.indexOf (switchTarget)) << "]";

    return dynamicBypassSource;
}

juce::String NodeBase::getCpuUsageInPercent() const
{
    // Written as a negated comparison so that a NaN sample rate is rejected as well.
    if (! (currentSpecs.sampleRate > 0.0) || currentSpecs.blockSize <= 0)
        return {};

    const double blockSeconds = (double) currentSpecs.blockSize / currentSpecs.sampleRate;
    // The processing time is in milliseconds: 0.5 ms for 480 samples at 48000 Hz, a block of 10
    // ms, reads " - 5.0%".
    return " - " + juce::String (processingTime * 0.001 / blockSeconds * 100.0, 1) + "%";
}

NodeBase::DynamicBypassParameter::DynamicBypassParameter (NodeBase* n, juce::Range<double> r)
    : node (n), enableRange (r)
{
    // The source text at creation is put back by the destructor, so a refresh made in between does
    // not outlast this parameter.
    if (n != nullptr)
        savedBypassSource = n->dynamicBypassSource;
}

NodeBase::DynamicBypassParameter::~DynamicBypassParameter()
{
    if (auto* n = node.get())
        n->dynamicBypassSource = savedBypassSource;
}

void NodeBase::DynamicBypassParameter::call (double v)
{
    lastValue = v;
    // A juce::Range excludes its end, so the end is tested separately: with 0.5 to 1.0, both 0.5
    // and 1.0 enable the node and 0.4 bypasses it.
    bypassedState = ! (enableRange.contains (v) || v == enableRange.getEnd());

    if (auto* n = node.get())
        n->setBypassed (bypassedState);
}

// Returns nothing: the check passes silently or throws NoMatchingParent. A polyphonic network
// passes without a look at the parents, and the search starts above the node itself.
void NodeBase::isInsideMidiChain (NodeBase* node)
{
    if (node == nullptr)
        return;

    if (auto* network = node->getRootNetwork())
        if (network->isPolyphonic())
            return;

    for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
        if (p->getFactoryPath().contains ("midichain"))
            return;

    Error::throwError (Error::NoMatchingParent);
}

bool NodeBase::isBeingMoved() const
{
    // A node also counts as moved while a container around it is.
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->moveFlag)
            return true;

    return false;
}

//==============================================================================
// Graph geometry: the editor lays its boxes out from these, so that the runtime decides the
// sizes and the components follow.

juce::Rectangle<int> NodeBase::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return { topLeft.x + 10, topLeft.y + 10, 108, 28 };
}

juce::Point<int> NodeBase::getCommentArea() const
{
    // A comment of 200 x 40 takes 230 x 60. Without one the width is 0, which callers read as no
    // area even though the height is still 20.
    const int w = commentSize.y > 0.0f ? juce::roundToInt (commentSize.x + 30.0f) : 0;
    const int h = juce::roundToInt (commentSize.y + 20.0f);
    return { w, h };
}

// Folding replaces the size before the comment is added, so a folded node with a 230 x 60 comment
// area measures 358 x 60. An error comes last and raises even a folded box to a height of 150.
juce::Rectangle<int> NodeBase::getBoundsToDisplay (juce::Rectangle<int> b) const
{
    if (isFolded())
        b = b.withSize (128, 24);

    const auto area = getCommentArea();

    if (area.x > 0 && area.y > 0)
    {
        b.setWidth (b.getWidth() + area.x);
        b.setHeight (juce::jmax (b.getHeight(), area.y));
    }

    if (auto* n = getRootNetwork())
        if (n->getExceptionHandler().getErrorMessage (const_cast<NodeBase*> (this)).isNotEmpty())
            b.setHeight (juce::jmax (b.getHeight(), 150));

    return b;
}

// Takes the comment's width off again, 358 back to 128 in the folded case. The height is reset for
// folded nodes and otherwise left as it is.
juce::Rectangle<int> NodeBase::getBoundsWithoutHelp (juce::Rectangle<int> b) const
{
    const auto area = getCommentArea();

    if (area.x > 0 && area.y > 0)
        b.setWidth (juce::jmax (0, b.getWidth() - area.x));

    if (isFolded())
        b.setHeight (24);

    return b;
}

bool NodeBase::isVisibleInGraph() const
{
    // Starts at the node itself, so its own fold counts as well as that of its containers.
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->isFolded())
            return false;

    return true;
}

juce::uint32 NodeBase::findNodeColour() const
{
    // The qualifier is required: the member of the same name hides the free function.
    return scriptnode::findNodeColour (nodeTree);
}

NodeComponent* NodeBase::createComponent()
{
    return NodeView<NodeBase>::createFor (*this);
}
} // namespace scriptnode
