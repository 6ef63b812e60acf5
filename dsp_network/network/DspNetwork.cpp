/*
 * Builds a graph of audio nodes from a ValueTree, keeps the two in step and runs the graph on
 * audio blocks. The constructor fills in tree defaults, registers the factories, creates the nodes
 * recursively and then listens to the tree, so later edits come back as id rewrites and a new sort
 * of the node list. Blocks are skipped until prepareToPlay() has succeeded with a channel count
 * set; both sides meet at the network lock. A compiled node can stand in for the interpreted root,
 * and one enabled flag picks the side for audio, events, parameters and resets.
 */
#include "dsp_network/network/DspNetwork.h"

#include "controller/MainController.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/containers/NodeContainerFactory.h"
#include "dsp_network/holder/FrontendHostFactory.h"
#include "dsp_network/network/FaustManager.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/NodeProfiler.h"
#include "dsp_network/nodes/math/MathNodes.h"
#include "toolkit/events/MivoEventBuffer.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <thread>

namespace scriptnode
{
namespace
{
const juce::Identifier versionId = mivo::IdentifierTable::get("Version");
const juce::Identifier sendPath = mivo::IdentifierTable::get("routing.send");

// The message box's warning icon (JUCE's MessageBoxIconType::WarningIcon); the dialog is the
// interface's, so the engine passes the plain number.
constexpr int warningIcon = 2;

juce::String nodeCreationError (const juce::ValueTree& d)
{
    return "Error at node `" + d[GraphIds::ID].toString() + "`:  \n> " + "Can't create node with factory path `"
         + d[GraphIds::FactoryPath].toString() + "`";
}

// Asks without creating a message manager; where none exists the answer is false.
bool isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// How many networks the calling thread is building on trees that only it holds; networks built
// inside such a build (embedded ones) are just as private.
thread_local int privateNetworkBuildDepth = 0;

// The counted flag keeps each decrement matched to an increment. A private build takes the depth
// to 1, an embedded network inside it to 2, and the destructors bring it back to 0.
struct ScopedPrivateNetworkBuild
{
    explicit ScopedPrivateNetworkBuild (bool isPrivate) : counted (isPrivate)
    {
        if (counted)
            ++privateNetworkBuildDepth;
    }

    ~ScopedPrivateNetworkBuild()
    {
        if (counted)
            --privateNetworkBuildDepth;
    }

    const bool counted;
};
} // namespace

//==============================================================================
snex::Types::PolyHandler* DspNetwork::Holder::getPolyHandler (DspNetwork* n)
{
    if (n == nullptr)
        return nullptr;

    // Climbs to the outermost network, so a chain of embedded networks shares one handler: with A
    // holding B and B holding C, asking for C returns A's.
    while (auto* p = n->parentNetwork.get())
        n = p;

    return &n->getPolyHandler();
}

//==============================================================================
bool DspNetwork::ProjectNodeHolder::init (const std::function<bool (OpaqueNode&)>& initialiser)
{
    // An empty std::function throws when called, so it is tested first and counts as not loaded.
    // setEnabled() ignores a holder that is not loaded.
    loaded = initialiser != nullptr && initialiser (opaqueNode);
    return loaded;
}

void DspNetwork::ProjectNodeHolder::prepare (PrepareSpecs ps)
{
    opaqueNode.prepare (ps);
    opaqueNode.reset();
}

void DspNetwork::ProjectNodeHolder::setEnabled (bool shouldBeEnabled)
{
    // A holder that never loaded cannot be switched on, and asking for the current state again
    // does not prepare or reset anything.
    if (! loaded || shouldBeEnabled == enabled.load())
        return;

    const auto& specs = network.getCurrentSpecs();
    // Before valid specs are known nothing is prepared here; prepareToPlay() prepares the compiled
    // node later if it is enabled by then.
    const bool validSpecs = specs.numChannels > 0 && specs.sampleRate > 0.0 && specs.blockSize > 0;

    // The side that takes over is prepared and reset while it does not run yet, then the flag
    // flips; the audio thread keeps processing throughout (no block is skipped or silenced), and
    // the switch returns only once the block that may still run the old side has ended.
    if (validSpecs)
    {
        if (shouldBeEnabled)
            prepare (specs);
        else if (auto* r = network.getRootNode())
            r->reset();
    }

    // The values go over before the flag flips, so the first block of the new side has them.
    auto* root = network.getRootNode();

    if (shouldBeEnabled)
    {
        // Parameters are paired by index, not by id. Where the root has none at an index, the
        // compiled node keeps its own value.
        for (int i = 0; i < getNumParameters(); ++i)
            if (auto* p = root != nullptr ? root->getParameterFromIndex (i) : nullptr)
                setParameter (i, (float) p->getValue());
    }
    else if (root != nullptr)
    {
        // Only what the cache holds goes back: higher parameters keep their interpreted values.
        for (int i = 0; i < root->getNumParameters(); ++i)
            if (isCached (i) && i < getNumParameters())
                root->getParameterFromIndex (i)->setValueAsync (cache[(size_t) i]);
    }

    // The store has to come before the wait: blocks that start from here on pick the new side, so
    // just the one already running needs waiting for.
    enabled.store (shouldBeEnabled);
    network.waitForBlockInFlight();
}

void DspNetwork::ProjectNodeHolder::setParameter (int index, float value)
{
    // getReference() below needs an index that exists, so a negative or too large one is dropped
    // here.
    if (! juce::isPositiveAndBelow (index, getNumParameters()))
        return;

    // An index past the cache still reaches the node but is not remembered: getParameter() answers
    // 0 for it, and setEnabled() does not carry it back to the root.
    if (isCached (index))
        cache[(size_t) index] = value;

    opaqueNode.getParameterList().getReference (index).callback.call ((double) value);
}

float DspNetwork::ProjectNodeHolder::getParameter (int index) const
{
    return isCached (index) ? cache[(size_t) index] : 0.0f;
}

juce::Identifier DspNetwork::ProjectNodeHolder::getParameterId (int index) const
{
    if (! juce::isPositiveAndBelow (index, getNumParameters()))
        return {};

    // juce::Identifier asserts on an empty string, so a parameter without a name gives a null
    // identifier instead.
    const auto id = opaqueNode.getParameterList()[index].getId();
    return id.isNotEmpty() ? juce::Identifier (id) : juce::Identifier();
}

int DspNetwork::ProjectNodeHolder::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    const auto& list = opaqueNode.getParameterList();

    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).getId() == id.toString())
            return i;

    return -1;
}

//==============================================================================
juce::Identifier DspNetwork::NetworkParameterHandler::getParameterId (int index) const
{
    auto* r = root.get();
    auto* p = r != nullptr ? r->getParameterFromIndex (index) : nullptr;

    if (p == nullptr || p->getId().isEmpty())
        return {};

    return juce::Identifier (p->getId());
}

int DspNetwork::NetworkParameterHandler::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    if (auto* r = root.get())
        for (int i = 0; i < r->getNumParameters(); ++i)
            if (r->getParameterFromIndex (i)->getId() == id.toString())
                return i;

    return -1;
}

int DspNetwork::NetworkParameterHandler::getNumParameters() const
{
    auto* r = root.get();
    return r != nullptr ? r->getNumParameters() : 0;
}

// Without a root, or with an index out of range, this does nothing and getParameter() answers 0,
// so a network with an empty tree can still be addressed.
void DspNetwork::NetworkParameterHandler::setParameter (int index, float value)
{
    if (auto* r = root.get())
        if (juce::isPositiveAndBelow (index, r->getNumParameters()))
            r->getParameterFromIndex (index)->setValueAsync ((double) value);
}

float DspNetwork::NetworkParameterHandler::getParameter (int index) const
{
    if (auto* r = root.get())
        if (juce::isPositiveAndBelow (index, r->getNumParameters()))
            return (float) r->getParameterFromIndex (index)->getValue();

    return 0.0f;
}

//==============================================================================
DspNetwork::ScopedNodeHolder::ScopedNodeHolder (DspNetwork* n, NodeBase::Holder* h) : network (n)
{
    // The previous redirect is restored by the destructor, so scopes can nest as long as they end
    // in reverse order.
    previous = network->redirectingHolder;
    // The network as its own holder is stored as null, because null is what getCurrentHolder()
    // reads as "use the network's list". Node creation also tests for null to decide whether ids
    // are made unique.
    network->redirectingHolder = (h == static_cast<NodeBase::Holder*> (network)) ? nullptr : h;
}

DspNetwork::ScopedNodeHolder::~ScopedNodeHolder()
{
    network->redirectingHolder = previous;
}

//==============================================================================
DspNetwork::DspNetwork (mivo::MainController* mc, Holder* holder, juce::ValueTree networkTree, bool isPoly)
    : mivo::ControlledObject (mc), data (std::move (networkTree)), parentHolder (holder), polyphonic (isPoly),
      faustManager (std::make_unique<FaustManager> (mc, dynamic_cast<mivo::Processor*> (holder)))
{
    // An invalid tree is replaced by an empty one. It has no child, so the network ends up without
    // a root node.
    if (! data.isValid())
        data = juce::ValueTree (GraphIds::Network);

    // Defaults, node defaults and unique ids go into the tree. A tree that others hold may be on
    // show on the message thread, so it is built under the hold. A tree only this network holds (a
    // copy the holder made, or one made inside another private build) is unseen until the network
    // is handed over: it is built without holding the message thread, which keeps running.
    const bool privateTree = privateNetworkBuildDepth > 0 || (data.getReferenceCount() == 1 && ! data.getParent().isValid());
    // Lives until the constructor ends, so networks that the nodes below create on this thread
    // count as private too.
    const ScopedPrivateNetworkBuild privateBuild (privateTree);
    std::optional<ScopedMessageThreadHold> hold;

    // The optional lets the hold depend on this condition and still last until the constructor
    // returns.
    if (! privateTree)
        hold.emplace();

    polyHandler.setEnabled (polyphonic);

    // Fills in what is missing and leaves values that a loaded tree brings along. No undo manager
    // is passed, so the defaults are no undo step.
    auto setDefault = [this] (const juce::Identifier& id, const juce::var& v)
    {
        if (! data.hasProperty (id))
            data.setProperty (id, v, nullptr);
    };

    setDefault (GraphIds::AllowCompilation, false);
    setDefault (GraphIds::AllowPolyphonic, polyphonic);
    setDefault (GraphIds::CompileChannelAmount, 2);
    setDefault (GraphIds::HasTail, true);
    setDefault (GraphIds::SuspendOnSilence, false);
    setDefault (versionId, "0.0.0");

    // The order counts: createFromValueTreeInternal() asks the factories one after the other and
    // takes the first node it gets.
    factories.add (new NodeContainerFactory (this));
    factories.add (new core::Factory (this));
    factories.add (new math::Factory (this));
    factories.add (new envelope::Factory (this));
    factories.add (new routing::Factory (this));
    factories.add (new analyse::Factory (this));
    factories.add (new fx::Factory (this));
    factories.add (new control::Factory (this));
    factories.add (new dynamics::Factory (this));
    factories.add (new filters::Factory (this));
    factories.add (new jdsp::Factory (this));

    // A network of a holder also offers the networks compiled into the plug-in, last.
    if (holder != nullptr)
        factories.add (new mivo::FrontendHostFactory (this));

    // Just the first child can become the root, and it has to be a Node. The build is forced, so
    // each node is made from its tree instead of being looked up by id.
    auto rootTree = data.getChild (0);

    if (rootTree.isValid() && rootTree.hasType (GraphIds::Node))
        root = createFromValueTree (true, rootTree, true);

    networkParameterHandler.root = root.get();

    // Has to be set before checkRootId(), which compares the root's id with it.
    networkId = getId();
    checkRootId();

    // A network whose id names a compiled network runs that one in its place.
    if (auto* f = dynamic_cast<mivo::FrontendHostFactory*> (getFactory (MIVO_STATIC_ID("project"))))
        f->initCompiledReplacement (*this);

    // Added after the build, so the edits made above do not reach the tree callbacks of a
    // half-built network.
    data.addListener (this);
    runPostInitFunctions();
}

DspNetwork::~DspNetwork()
{
    // Listening stops first, so tree edits made while nodes are released do not call back into a
    // network that is being taken apart. The nodes are let go before the factories.
    data.removeListener (this);
    root = nullptr;
    nodes.clear();
    factories.clear();
    masterReference.clear();
}

void DspNetwork::setEnableUndoManager (bool shouldBeEnabled)
{
    undoEnabled = shouldBeEnabled;

    if (shouldBeEnabled)
        transactionTimer.startTimer (undoTransactionIntervalMs);
    else
        transactionTimer.stopTimer();
}

bool DspNetwork::undo()
{
    // One undo step can add or remove many nodes. The deferral replaces a sort after each of them
    // by a single one at the end.
    ScopedSortDeferral sd (*this);
    return undoEnabled && undoManager.undo();
}

bool DspNetwork::redo()
{
    ScopedSortDeferral sd (*this);
    return undoEnabled && undoManager.redo();
}

//==============================================================================
void DspNetwork::addToSelection (NodeBase* node, int modifierFlags)
{
    if (node == nullptr)
        return;

    // With a modifier held, a node that sits at any depth inside a selected container is ignored.
    if ((modifierFlags & (ShiftModifier | CtrlModifier | AltModifier)) != 0)
        for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
            if (isSelected (p))
                return;

    // Entries of deleted nodes have to go first, as the size test below would count them.
    selection.removeIf ([] (const NodeBase::WeakPtr& w) { return w.get() == nullptr; });

    // Picking the one selected node again clears the selection, with or without a modifier.
    // deselectAll() notifies the listeners itself, hence the early return.
    if (selection.size() == 1 && selection.getFirst().get() == node)
    {
        deselectAll();
        return;
    }

    // Shift adds, Ctrl toggles, and anything else replaces the selection. Shift is tested first,
    // so it wins when both are held.
    if ((modifierFlags & ShiftModifier) != 0)
    {
        if (! isSelected (node))
            selection.add (node);
    }
    else if ((modifierFlags & CtrlModifier) != 0)
    {
        if (isSelected (node))
            selection.removeAllInstancesOf (node);
        else
            selection.add (node);
    }
    else
    {
        selection.clearQuick();
        selection.add (node);
    }

    selectionChangedInternal();
}

void DspNetwork::deselect (NodeBase* node)
{
    if (isSelected (node))
    {
        selection.removeAllInstancesOf (node);
        selectionChangedInternal();
    }
}

void DspNetwork::deselectAll()
{
    selection.clearQuick();
    selectionChangedInternal();
}

bool DspNetwork::isSelected (const NodeBase* node) const
{
    if (node == nullptr)
        return false;

    for (auto& w : selection)
        if (w.get() == node)
            return true;

    return false;
}

void DspNetwork::addSelectionListener (SelectionListener* l)
{
    // A listener is stored once however often it is added, so it gets one call per update.
    if (l == nullptr)
        return;

    for (auto& w : selectionUpdater.listeners)
        if (w.get() == l)
            return;

    selectionUpdater.listeners.add (l);
}

void DspNetwork::removeSelectionListener (SelectionListener* l)
{
    selectionUpdater.listeners.removeAllInstancesOf (l);
}

void DspNetwork::selectionChangedInternal()
{
    // Asynchronous, so several changes in a row reach the listeners as one call that carries the
    // latest selection.
    selectionUpdater.triggerAsyncUpdate();
}

void DspNetwork::SelectionUpdater::handleAsyncUpdate()
{
    listeners.removeIf ([] (const juce::WeakReference<SelectionListener>& w) { return w.get() == nullptr; });

    // Both lists are copied because a listener may change the selection or the listener list while
    // it is called. The copied references are weak: a listener deleted by an earlier one reads as
    // null and is skipped, while one merely removed still gets this call.
    const auto current = network.selection;
    auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->selectionChanged (current);
}

juce::UndoManager* DspNetwork::getUndoManager (bool returnIfPending)
{
    // Undo histories belong to the message thread: edits from elsewhere are not recorded.
    if (! undoEnabled || ! mayEditSharedTrees())
        return nullptr;

    // While an undo or redo runs, edits made in response must not become new undo steps, so a
    // caller gets null unless it asks for the manager explicitly.
    if (! returnIfPending && (undoManager.isPerformingUndoRedo()))
        return nullptr;

    return &undoManager;
}

//==============================================================================
NodeBase* DspNetwork::createFromValueTree (bool createPolyIfAvailable, juce::ValueTree d, bool forceCreate)
{
    // Polyphonic nodes are requested only if the network is polyphonic itself, whatever the caller
    // passes.
    return createFromValueTreeInternal (createPolyIfAvailable && polyphonic, d, forceCreate, 0);
}

NodeBase* DspNetwork::createFromValueTreeInternal (bool poly, juce::ValueTree d, bool forceCreate, int depth)
{
    // Null ends the recursion for an invalid tree or one nested past maxTreeDepth. The level above
    // records the error and still goes on to build its own node.
    if (! d.isValid() || depth > maxTreeDepth)
        return nullptr;

    const auto id = d[GraphIds::ID].toString();

    // A match by id returns the existing node as it is; neither the properties nor the children of
    // d are looked at then.
    if (! forceCreate)
        if (auto* existing = getNodeWithId (id))
            return existing;

    // Children are created before their parent, so they are already listed when the parent's
    // factory runs.
    for (auto child : d.getChildWithName (GraphIds::Nodes))
    {
        auto* childNode = createFromValueTreeInternal (poly, child, forceCreate, depth + 1);

        if (childNode == nullptr)
        {
            lastCreationError = nodeCreationError (d);

            // The box is left to the message thread; on any other thread the text just stays in
            // lastCreationError.
            if (isOnMessageThread())
                if (auto* mc = getMainController())
                    mc->showMessageBox ("Error", lastCreationError, warningIcon);
        }
        else if (auto* h = redirectingHolder.get())
        {
            // The recursive call has already listed a child that it created, so a plain add()
            // would list it twice.
            h->nodes.addIfNotAlreadyThere (childNode);
        }
    }

    for (auto* f : factories)
    {
        f->setNetwork (this);

        if (auto* newNode = f->createNode (d, poly))
        {
            // The node is in no list yet. Without this reference, a temporary pointer taken and
            // released during prepare() would delete it.
            NodeBase::Ptr keeper (newNode);

            // A node added to a network that already has a sample rate is prepared at once, as the
            // next prepareToPlay() may be far off.
            if (preparedSampleRate > 0.0)
            {
                try
                {
                    newNode->prepare (currentSpecs);
                }
                catch (Error& e)
                {
                    // The node is kept in spite of the error, but process() skips the interpreted
                    // graph until the error is removed.
                    errorHandler.addError (newNode, e, {});
                }
            }

            if (auto* h = redirectingHolder.get())
            {
                h->nodes.add (newNode);
            }
            else
            {
                // While the constructor builds the graph, root is still null and the id comes back
                // unchanged, so a loaded tree keeps its ids. Later a clash is resolved: a second
                // "osc" becomes "osc1".
                juce::StringArray unused;
                const auto newId = getNonExistentId (id, unused);

                if (newId != id)
                    d.setProperty (GraphIds::ID, newId, getUndoManager());

                // Stored as the starting point for the next rename: once the tree property
                // changes, the tree no longer knows the previous id.
                newNode->setRenamedFrom (newId);

                nodes.add (newNode);
            }

            return newNode;
        }
    }

    return nullptr;
}

NodeBase* DspNetwork::create (const juce::String& path, const juce::String& id)
{
    // An id in use returns that node, whatever its factory path is.
    if (auto* existing = getNodeWithId (id))
        return existing;

    juce::ValueTree d (GraphIds::Node);
    auto newId = id;

    if (newId.isEmpty())
    {
        // The part after the first dot names the node: "math.mul" gives "mul", or "mul1" if "mul"
        // is taken.
        juce::StringArray used;
        const int dot = path.indexOfChar ('.');
        newId = getNonExistentId (dot < 0 ? path : path.substring (dot + 1), used);
    }

    d.setProperty (GraphIds::ID, newId, nullptr);
    d.setProperty (GraphIds::FactoryPath, path, nullptr);
    return createFromValueTree (polyphonic, d, false);
}

juce::var DspNetwork::toVar (NodeBase* n)
{
    // The var shares ownership of the node, so a script can keep it alive. A null node gives a var
    // whose getObject() is null.
    return juce::var (static_cast<juce::ReferenceCountedObject*> (n));
}

juce::var DspNetwork::createAndAdd (const juce::String& path, const juce::String& id, const juce::var& parent)
{
    auto newId = id;

    if (newId.isEmpty())
    {
        juce::StringArray used;
        const int dot = path.indexOfChar ('.');
        newId = getNonExistentId (dot < 0 ? juce::String() : path.substring (dot + 1), used);
    }

    auto* n = create (path, newId);

    if (n == nullptr)
        return toVar (nullptr);

    // The parent may be given as a node or as an id. If it is unknown or no container, a new node
    // stays unconnected and an existing one keeps its place.
    auto* parentNode = dynamic_cast<NodeBase*> (getNodeFromVar (parent).getObject());

    if (dynamic_cast<NodeContainer*> (parentNode) == nullptr)
        parentNode = nullptr;

    auto nodeTree = n->getValueTree();

    // Appended at the end of the parent's children; an existing node moves there (never into
    // itself, nor into another network's tree; the root stays where it is).
    if (parentNode != nullptr && parentNode != n && n != root.get() && parentNode->getRootNetwork() == this
        && ! parentNode->getValueTree().isAChildOf (nodeTree))
    {
        // Removal and insertion share one hold, so the message thread does not see the tree while
        // the node is in neither place.
        ScopedMessageThreadHold hold;
        auto* um = getUndoManager();

        // A ValueTree can have just one parent, so it has to leave the old one before it is added
        // again.
        if (auto oldParent = nodeTree.getParent(); oldParent.isValid())
            oldParent.removeChild (nodeTree, um);

        parentNode->getValueTree().getOrCreateChildWithName (GraphIds::Nodes, um).addChild (nodeTree, -1, um);
    }

    return toVar (n);
}

juce::var DspNetwork::createFromJSON (const juce::var& json, const juce::var& parent)
{
    // A std::function lets the lambda call itself. It captures itself by reference, so it must not
    // outlive this method.
    std::function<juce::var (const juce::var&, const juce::var&, int)> build;

    build = [this, &build] (const juce::var& object, const juce::var& parentVar, int depth) -> juce::var
    {
        // This returns false and the other failures return a void var; neither is an object, so
        // the level above treats both as failed.
        if (! object.isObject())
            return false;

        // Scripts can nest objects without end; deeper than a tree may be counts as a failure.
        if (depth > maxTreeDepth)
            return {};

        auto result = createAndAdd (object[GraphIds::FactoryPath].toString(), object[GraphIds::ID].toString(), parentVar);

        if (dynamic_cast<NodeBase*> (result.getObject()) == nullptr)
            return {};

        if (object.hasProperty (GraphIds::Nodes))
        {
            if (auto* children = object[GraphIds::Nodes].getArray())
            {
                // The first child that fails ends the whole build with a void result. Nodes added
                // before it stay in the network.
                for (const auto& child : *children)
                    if (! build (child, result, depth + 1).isObject())
                        return {};
            }
        }

        return result;
    };

    return build (json, parent, 0);
}

juce::var DspNetwork::getNodeFromVar (const juce::var& v) const
{
    // A node object passes through unchanged, even one from another network, which is why
    // createAndAdd() compares the parent's network with this one.
    if (dynamic_cast<NodeBase*> (v.getObject()) != nullptr)
        return v;

    if (auto* n = getNodeWithId (v.toString()))
        return toVar (n);

    return {};
}

juce::var DspNetwork::getAssignedValue (int index) const
{
    return toVar (juce::isPositiveAndBelow (index, nodes.size()) ? nodes[index].get() : nullptr);
}

// The result is a position in nodes, and sorting or deleting can shift it, so it should not be
// kept across tree edits.
int DspNetwork::getCachedIndex (const juce::var& indexExpression) const
{
    if (indexExpression.isString())
    {
        const auto id = indexExpression.toString();

        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i]->getId() == id)
                return i;
    }

    return (int) indexExpression;
}

//==============================================================================
NodeBase::Holder* DspNetwork::getCurrentHolder() const
{
    if (auto* h = redirectingHolder.get())
        return h;

    return const_cast<DspNetwork*> (this);
}

NodeBase* DspNetwork::getNodeWithId (const juce::String& id) const
{
    if (id.isEmpty())
        return nullptr;

    // The network's own id stands for the root. This test comes before the list, so it also works
    // while a redirect points to another holder.
    if (id == data[GraphIds::ID].toString() && root != nullptr)
        return root.get();

    for (auto* n : getCurrentHolder()->nodes)
        if (n->getId() == id)
            return n;

    return nullptr;
}

NodeBase* DspNetwork::getNodeForValueTree (const juce::ValueTree& v)
{
    if (! v.isValid())
        return nullptr;

    // ValueTree's == asks whether both refer to the same underlying tree, so a copy with equal
    // content does not match.
    for (auto* n : getCurrentHolder()->nodes)
        if (n->getValueTree() == v)
            return n;

    // Under a redirect a missing node is created in the holder's list instead of being reported as
    // null.
    if (redirectingHolder.get() != nullptr)
        return createFromValueTree (polyphonic, v, true);

    return nullptr;
}

bool DspNetwork::isInSignalPath (NodeBase* n) const
{
    if (root == nullptr || n == nullptr)
        return false;

    if (n == root.get())
        return true;

    // Membership follows the tree and not the node list: any depth below the root counts, and a
    // node leaves the path as soon as its tree, or a container around it, is taken out.
    return n->getValueTree().isAChildOf (root->getValueTree());
}

juce::Array<NodeBase::WeakPtr> DspNetwork::getListOfNodesWithPath (const juce::String& path, bool includeUnused) const
{
    juce::Array<NodeBase::WeakPtr> list;

    for (auto* n : nodes)
        if (n->getFactoryPath() == path && (includeUnused || isInSignalPath (n)))
            list.add (n);

    return list;
}

juce::Array<NodeBase::WeakPtr> DspNetwork::getListOfUnconnectedNodes() const
{
    juce::Array<NodeBase::WeakPtr> list;

    // Unconnected means without any parent tree. A node inside an unconnected container has a
    // parent and is not listed.
    for (auto* n : nodes)
        if (! n->getValueTree().getParent().isValid())
            list.add (n);

    return list;
}

juce::StringArray DspNetwork::getListOfUnusedNodeIds() const
{
    juce::StringArray ids;

    for (auto* n : nodes)
        if (! n->getValueTree().getParent().isValid() && n != root.get())
            ids.add (n->getId());

    return ids;
}

juce::StringArray DspNetwork::getListOfUsedNodeIds() const
{
    juce::StringArray ids;

    for (auto* n : nodes)
        if (isInSignalPath (n))
            ids.add (n->getId());

    return ids;
}

juce::StringArray DspNetwork::listFactoryPaths() const
{
    juce::StringArray ids;

    for (auto* f : factories)
        ids.addArray (f->getNodePaths());

    return ids;
}

NodeFactory* DspNetwork::getFactory (const juce::Identifier& ns) const
{
    for (auto* f : factories)
        if (f->getId() == ns)
            return f;

    return nullptr;
}

juce::StringArray DspNetwork::getFactoryIds() const
{
    juce::StringArray ids;

    // A factory without nodes is left out here, although getFactory() still finds it by its id.
    for (auto* f : factories)
        if (! f->getNodePaths().isEmpty())
            ids.add (f->getId().toString());

    return ids;
}

//==============================================================================
juce::String DspNetwork::getNonExistentId (const juce::String& id, juce::StringArray& usedIds) const
{
    if (root == nullptr)
    {
        usedIds.add (id);
        return id;
    }

    if (getNodeWithId (id) == nullptr)
        return id;

    // The sets are built after the cheap test above, so a free id costs one lookup.
    auto taken = getTakenIds();

    for (const auto& u : usedIds)
        taken.insert (u);

    const auto result = findFreeId (id, taken);
    usedIds.add (result);
    return result;
}

std::unordered_set<juce::String> DspNetwork::getTakenIds() const
{
    std::unordered_set<juce::String> taken;

    for (auto* node : getCurrentHolder()->nodes)
        taken.insert (node->getId());

    // The network's id counts as taken because getNodeWithId() answers it with the root, which
    // would hide a node of that name.
    taken.insert (data[GraphIds::ID].toString());
    return taken;
}

// Counts on from a trailing number: "mul7" tries "mul8", then "mul9", while "mul" starts at
// "mul1". The loop ends because the set of taken ids is finite.
juce::String DspNetwork::findFreeId (const juce::String& id, const std::unordered_set<juce::String>& taken)
{
    const int n = id.getTrailingIntValue();
    auto base = id;

    if (n != 0)
    {
        // Just the digits of the parsed number are cut off, so leading zeros stay in the base:
        // "osc007" gives 7 and "osc00", and the first candidate is "osc008".
        const int pos = id.lastIndexOf (juce::String (n));

        if (pos >= 0)
            base = id.substring (0, pos);
    }

    // A trailing number too big to count up from is treated as part of the name.
    const int start = n > 0 && n < 1000000000 ? n : 0;

    // The taken ids are looked up in a set: counting up past a long run of numbered ids (a
    // duplicated selection) would otherwise look up every candidate in every node.
    for (int i = start + 1;; ++i)
    {
        auto candidate = base + juce::String (i);

        if (taken.count (candidate) == 0)
            return candidate;
    }
}

void DspNetwork::changeNodeId (juce::ValueTree d, const juce::String& oldId, const juce::String& newId, juce::UndoManager* um)
{
    juce::Array<std::pair<juce::String, juce::String>> one;
    one.add ({ oldId, newId });
    changeNodeIds (d, one, um);
}

void DspNetwork::changeNodeIds (juce::ValueTree d, const juce::Array<std::pair<juce::String, juce::String>>& changes, juce::UndoManager* um)
{
    // One walk for all renames: a duplicated selection renames every copy at once.
    std::unordered_map<juce::String, juce::String> renamed;

    // Empty old ids and renames to the same id are dropped. If an old id appears twice, emplace()
    // keeps the first entry.
    for (const auto& c : changes)
        if (c.first.isNotEmpty() && c.first != c.second)
            renamed.emplace (c.first, c.second);

    if (renamed.empty())
        return;

    // Looks an id up once against the full map, so swapping "a" and "b" in one call works; two
    // walks in a row would turn both into the same id. The returned pointer stays valid because
    // the map no longer changes.
    auto newIdOf = [&renamed] (const juce::String& id) -> const juce::String*
    {
        auto it = renamed.find (id);
        return it != renamed.end() ? &it->second : nullptr;
    };

    std::function<void (juce::ValueTree)> rewrite = [&] (juce::ValueTree t)
    {
        // These three types refer to a node by NodeId. The ID property of the nodes themselves is
        // not written here; callers have changed it already.
        if (t.hasType (GraphIds::Connection) || t.hasType (GraphIds::ModulationTarget) || t.hasType (GraphIds::SwitchTarget))
            if (auto* newId = newIdOf (t[GraphIds::NodeId].toString()))
                t.setProperty (GraphIds::NodeId, *newId, um);

        // Only local send nodes keep node ids in their "Connection" property, as a ";" list; global
        // routing nodes keep a slot id there, which a rename must not touch.
        if (t.hasType (GraphIds::Property) && t[GraphIds::ID].toString() == GraphIds::Connection.toString())
        {
            // The property sits in a list inside its node, hence two steps up. If there is no such
            // parent, the invalid tree fails the type test and is skipped.
            auto nodeTree = t.getParent().getParent();

            if (nodeTree.hasType (GraphIds::Node) && nodeTree[GraphIds::FactoryPath].toString() == sendPath.toString())
            {
                // Whole entries are compared, not parts of the text: renaming "b" to "b1" turns
                // "a;b;b2" into "a;b1;b2".
                auto list = juce::StringArray::fromTokens (t[GraphIds::Value].toString(), ";", "");
                bool changed = false;

                for (auto& s : list)
                {
                    if (auto* newId = newIdOf (s))
                    {
                        s = *newId;
                        changed = true;
                    }
                }

                // Written just when an entry changed, so that no needless undo step or change
                // callback arises.
                if (changed)
                    t.setProperty (GraphIds::Value, list.joinIntoString (";"), um);
            }
        }

        for (auto c : t)
            rewrite (c);
    };

    rewrite (d);
}

juce::ValueTree DspNetwork::cloneValueTreeWithNewIds (const juce::ValueTree& treeToClone,
                                                      juce::Array<std::pair<juce::String, juce::String>>& changes,
                                                      bool changeIds)
{
    juce::Array<juce::ValueTree> one;
    one.add (treeToClone);
    return cloneValueTreesWithNewIds (one, changes, changeIds).getFirst();
}

juce::Array<juce::ValueTree> DspNetwork::cloneValueTreesWithNewIds (const juce::Array<juce::ValueTree>& treesToClone,
                                                                    juce::Array<std::pair<juce::String, juce::String>>& changes,
                                                                    bool changeIds)
{
    std::function<void (juce::ValueTree)> clearAutomated = [&] (juce::ValueTree t)
    {
        if ((bool) t.getProperty (GraphIds::Automated, false))
            t.removeProperty (GraphIds::Automated, nullptr);

        for (auto c : t)
            clearAutomated (c);
    };

    // The ids of the network, and the ones given out so far: every copy gets an id that neither
    // the network nor an earlier copy has.
    std::unordered_set<juce::String> existing;

    for (auto* n : getCurrentHolder()->nodes)
        existing.insert (n->getId());

    if (root != nullptr)
        existing.insert (data[GraphIds::ID].toString());

    // Two sets with two jobs: existing tells whether a copied id clashes, taken tells which new
    // ids are free. Under a redirect existing covers the holder's nodes, so the network's own
    // nodes are added to taken as well.
    auto taken = existing;

    for (auto* n : nodes)
        taken.insert (n->getId());

    std::function<void (juce::ValueTree)> renameNodes = [&] (juce::ValueTree t)
    {
        if (t.hasType (GraphIds::Node))
        {
            const auto id = t[GraphIds::ID].toString();

            if (id.isNotEmpty() && existing.count (id) != 0)
            {
                // With "gain" and "gain1" in the network, cloning both gives "gain2" and "gain3":
                // the first new id is in taken before the second is searched.
                const auto newId = root != nullptr ? findFreeId (id, taken) : id;
                taken.insert (newId);
                changes.add ({ id, newId });
                t.setProperty (GraphIds::ID, newId, nullptr);
            }
        }

        for (auto c : t)
            renameNodes (c);
    };

    juce::Array<juce::ValueTree> copies;

    for (const auto& tree : treesToClone)
    {
        // A copy is detached from the network's tree, so the edits to it need no undo manager and
        // the source stays as it was.
        auto copy = tree.createCopy();
        clearAutomated (copy);
        renameNodes (copy);
        copies.add (copy);
    }

    // Has to wait until every copy has its new ids, so that a connection from one copy into
    // another is found in the list of changes.
    if (changeIds)
        for (auto& copy : copies)
            changeNodeIds (copy, changes, nullptr);

    return copies;
}

bool DspNetwork::deleteIfUnused (const juce::String& id)
{
    for (int i = 0; i < nodes.size(); ++i)
    {
        auto* n = nodes[i].get();

        if (n->getId() == id && ! isInSignalPath (n))
        {
            // This drops the list's reference; the node itself lives on while something else, such
            // as a script variable, still holds one.
            nodes.remove (i);
            return true;
        }
    }

    return false;
}

void DspNetwork::clear (bool removeNodesFromSignalChain, bool removeUnusedNodes)
{
    if (removeNodesFromSignalChain && root != nullptr)
    {
        // Emptying the root's tree takes the nodes out of the signal path but leaves them in the
        // node list; the second half of this method is what can release them.
        ScopedMessageThreadHold hold;
        auto rt = root->getValueTree();
        rt.getOrCreateChildWithName (GraphIds::Nodes, getUndoManager()).removeAllChildren (getUndoManager());
        rt.getOrCreateChildWithName (GraphIds::Parameters, getUndoManager()).removeAllChildren (getUndoManager());
    }

    if (removeUnusedNodes)
    {
        // The index stays put after a deletion, because the next node has moved into the freed
        // slot.
        for (int i = 0; i < nodes.size();)
        {
            auto* n = nodes[i].get();

            if (n != root.get() && ! n->isActive (true))
            {
                // Releasing a node can edit trees (its listeners, its connections).
                ScopedMessageThreadHold hold;

                if (deleteIfUnused (n->getId()))
                    continue;
            }

            ++i;
        }
    }
}

//==============================================================================
void DspNetwork::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (id != GraphIds::ID || ! t.hasType (GraphIds::Node))
        return;

    if (auto* n = getNodeForValueTree (t))
    {
        // The tree already carries the new id, so the old one has to come from the node, where its
        // creation or the last rename left it.
        const auto oldId = n->renamedFrom();
        const auto newId = t[GraphIds::ID].toString();

        // Rewrites the references in the whole network tree. That does not touch a node's ID
        // property, so this callback does not set itself off again.
        if (oldId != newId)
            changeNodeId (data, oldId, newId, getUndoManager());

        n->setRenamedFrom (newId);

        if (n == root.get())
        {
            editOnMessageThread (this, [] (DspNetwork& net) { net.checkRootId(); });
        }
    }
}

void DspNetwork::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent.hasType (GraphIds::Nodes))
        sortNodesInSignalOrderOrDefer();
}

void DspNetwork::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (! parent.hasType (GraphIds::Nodes))
        return;

    // process() skips the interpreted graph while errors are held, so those of a node that has
    // left it are cleared, as far as the second argument selects them.
    if (auto* n = getNodeForValueTree (child))
        errorHandler.removeError (n, NodeErrorHandler::allButCableKinds);

    sortNodesInSignalOrderOrDefer();
}

void DspNetwork::sortNodesInSignalOrderOrDefer()
{
    // Inside a ScopedSortDeferral the request is just noted, and the outermost scope sorts once
    // when it ends.
    if (sortDeferrals > 0)
        sortPending = true;
    else
        sortNodesInSignalOrder();
}

DspNetwork::ScopedSortDeferral::ScopedSortDeferral (DspNetwork& n) : network (&n)
{
    ++n.sortDeferrals;
}

DspNetwork::ScopedSortDeferral::~ScopedSortDeferral()
{
    // The count goes down as part of this test. With two nested scopes the inner one leaves 1 and
    // returns; the outer one reaches 0 and sorts if an edit asked for it.
    if (network == nullptr || --network->sortDeferrals > 0 || ! network->sortPending)
        return;

    network->sortPending = false;
    network->sortNodesInSignalOrder();
}

void DspNetwork::sortNodesInSignalOrder()
{
    if (nodes.size() < 2 || root == nullptr)
        return;

    // Positions looked up in a map: every tree edit sorts, and editing commands add many nodes.
    std::unordered_map<NodeBase*, int> order;
    root->forEach ([&order] (NodeBase::WeakPtr n)
    {
        // The map's size before the insertion is the position, so nodes get 0, 1, 2 in the order
        // of the walk, and a node met twice keeps its first position.
        if (n != nullptr)
            order.emplace (n.get(), (int) order.size());

        return false;
    });

    auto position = [&order] (NodeBase* n)
    {
        auto it = order.find (n);
        // Nodes outside the graph get -1 and so move to the front; the stable sort keeps their
        // order among themselves.
        return it != order.end() ? it->second : -1;
    };

    std::stable_sort (nodes.begin(), nodes.end(), [&position] (NodeBase* a, NodeBase* b)
    {
        return position (a) < position (b);
    });
}

void DspNetwork::checkRootId()
{
    if (root == nullptr)
        return;

    const auto rootId = root->getId();

    if (rootId != networkId)
    {
        // As long as this error stands, process() skips the interpreted graph. Renaming the root
        // back brings the tree callback here again, which removes it.
        errorHandler.addError (root.get(), Error { 2, 0, 0 },
                               "ID mismatch between DSP network file and root container.  \n> Rename the root container back to `"
                                   + networkId + "` in order to clear this error.");
    }
    else
    {
        errorHandler.removeError (root.get(), 2);
    }
}

//==============================================================================
void DspNetwork::runPostInitFunctions()
{
    // A function that returns true is finished and removed. One that returns false stays and is
    // tried again on the next call, for example from prepareToPlay().
    for (size_t i = 0; i < postInitFunctions.size();)
    {
        // Called through a copy, so that a function which appends to this vector, and thereby
        // moves its storage, does not pull itself away while it runs.
        auto f = postInitFunctions[i];

        if (f())
            postInitFunctions.erase (postInitFunctions.begin() + (long) i);
        else
            ++i;
    }
}

void DspNetwork::prepareToPlay (double sampleRate, double blockSize)
{
    runPostInitFunctions();

    // Written as a negated comparison so that NaN is rejected too; a test for "sampleRate <= 0.0"
    // would let it pass.
    if (! (sampleRate > 0.0))
        return;

    mivo::ReadWriteSpinLock::ScopedWriteLock sl (getNetworkLock(), isInitialised());

    preparedSampleRate = sampleRate;
    currentSpecs.sampleRate = sampleRate;
    currentSpecs.blockSize = (int) blockSize;

    // Rate and block size are stored by now, so setNumChannels() can finish the setup later; the
    // two calls may come in either order.
    if (currentSpecs.numChannels == 0)
        return;

    if (root != nullptr)
    {
        // Looked up on each prepare, so an embedded network hands its nodes the handler of the
        // outermost one.
        currentSpecs.voiceIndex = Holder::getPolyHandler (this);

        try
        {
            root->prepare (currentSpecs);
            // Functions that were waiting for a prepared graph get another chance here, before the
            // reset gives the nodes their starting state.
            runPostInitFunctions();
            root->reset();

            if (projectNodeHolder.isEnabled())
                projectNodeHolder.prepare (currentSpecs);
        }
        catch (juce::String&)
        {
            return;
        }
        catch (Error& e)
        {
            // A root container that cannot take these specs (more children than channels)
            // reports it as its children do.
            errorHandler.addError (root.get(), e, {});
            // Leaves the initialised flag as it was. After a failed first prepare it is still
            // false and process() returns at once; after an earlier success it stays true, and the
            // error added above holds the interpreted graph back.
            return;
        }
    }

    initialised.store (true);
}

bool DspNetwork::setNumChannels (int numChannels)
{
    if (numChannels < 0 || numChannels > maxChannels)
        return false;

    if (numChannels != currentSpecs.numChannels)
    {
        // Stored even if no sample rate is known yet: prepareToPlay() then returns early and finds
        // the count on its next call.
        currentSpecs.numChannels = numChannels;
        prepareToPlay (currentSpecs.sampleRate, currentSpecs.blockSize);
    }

    return true;
}

void DspNetwork::process (ProcessDataDyn& d)
{
    if (! isInitialised())
        return;

    // The audio thread does not wait for a writer. If the lock is taken, the block is left as it
    // came in.
    mivo::ReadWriteSpinLock::ScopedTryRead sl (getNetworkLock());

    if (! sl.ok())
        return;

    // Counts this block for waitForBlockInFlight(). The thread id is stored before the count goes
    // up, so a wait started from inside the block recognises its own thread. The destructor covers
    // the early return below and an exception alike.
    struct BlockCounter
    {
        explicit BlockCounter (DspNetwork& n) : network (n)
        {
            network.processingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
            network.blocksInFlight.fetch_add (1);
        }

        ~BlockCounter()
        {
            network.blocksInFlight.fetch_sub (1);
            network.blocksDone.fetch_add (1);
        }

        DspNetwork& network;
    } counter (*this);

    // The flag is read after the block has been counted. Read earlier, a switch could find no
    // block in flight while this one had already picked the old side.
    if (projectNodeHolder.isEnabled())
    {
        NodeProfiler np (root.get(), d.getNumSamples());
        projectNodeHolder.getOpaqueNode().process (d);
        return;
    }

    // While a node error is held the block passes through unprocessed. The compiled side above
    // does not make this test.
    if (root != nullptr && errorHandler.isEmpty())
        root->process (d);
}

void DspNetwork::process (juce::AudioBuffer<float>& buffer, mivo::MivoEvent* events, int numEvents)
{
    // The channel pointer scratch has room for the network's channel limit, no more.
    if (buffer.getNumChannels() > maxChannels)
        return;

    // On the stack, so the audio thread does not allocate. The view built from it must not be kept
    // after this call.
    std::array<float*, maxChannels> channels {};

    for (int i = 0; i < buffer.getNumChannels(); ++i)
        channels[(size_t) i] = buffer.getWritePointer (i);

    ProcessDataDyn d (channels.data(), buffer.getNumSamples(), buffer.getNumChannels());
    d.setEvents (events, numEvents);
    process (d);
}

mivo::ScriptParameterHandler* DspNetwork::getCurrentParameterHandler()
{
    // The answer depends on the enabled flag, so callers have to ask again after a switch instead
    // of keeping the pointer.
    if (projectNodeHolder.isEnabled())
        return &projectNodeHolder;

    return &networkParameterHandler;
}

void DspNetwork::processWithEvents (juce::AudioBuffer<float>& buffer, mivo::MivoEventBuffer& events)
{
    // Writing through the channel pointers below clears the buffer's silence mark.
    process (buffer, events.begin(), events.getNumEvents());
}

void DspNetwork::setVoiceResetter (snex::Types::VoiceResetter* resetter)
{
    if (! isPolyphonic())
        return;

    // Goes to the outermost network's handler, so a call on an embedded network sets the resetter
    // for the whole chain.
    if (auto* handler = Holder::getPolyHandler (this))
        handler->setVoiceResetter (resetter);
}

void DspNetwork::reset()
{
    // The write lock keeps a block from running during the reset; process() gives up its block if
    // it comes in meanwhile.
    mivo::ReadWriteSpinLock::ScopedWriteLock sl (getNetworkLock());
    resetVoiceState();
}

// Takes no lock itself, which leaves that to the caller, as reset() does. Just the side that
// currently runs is reset.
void DspNetwork::resetVoiceState()
{
    if (projectNodeHolder.isEnabled())
        projectNodeHolder.getOpaqueNode().reset();
    else if (root != nullptr)
        root->reset();
}

// The idle side misses events. With valid specs, setEnabled() resets a side before it takes over,
// so it does not start from a stale state.
void DspNetwork::handleMivoEvent (mivo::MivoEvent& e)
{
    if (projectNodeHolder.isEnabled())
        projectNodeHolder.getOpaqueNode().handleMivoEvent (e);
    else if (root != nullptr)
        root->handleMivoEvent (e);
}

bool DspNetwork::handleModulation (double& value)
{
    if (projectNodeHolder.isEnabled())
        return projectNodeHolder.getOpaqueNode().handleModulation (value);

    // Reads and clears the flag in one step, so a pending value is reported once. If none is
    // pending, value is left untouched.
    if (pendingModulationFlag.exchange (0) != 0)
    {
        value = (double) pendingModulationValue.load();
        return true;
    }

    return false;
}

void DspNetwork::waitForBlockInFlight() const
{
    // If the switch is made from within a block, that block cannot end before this method returns,
    // so waiting for it would go on for ever.
    if (processingThread.load() == juce::Thread::getCurrentThreadId())
        return;

    // Taken before the loop to notice a block that ends in between. With done at 41 and one block
    // running, its end makes the count 42 and stops the wait, even if the next block has already
    // started.
    const auto done = blocksDone.load();

    // A single thread processes a network: once a block ended after the switch, or none runs,
    // the side that was switched away from is idle.
    while (blocksInFlight.load() > 0 && blocksDone.load() == done)
        std::this_thread::yield();
}

void DspNetwork::setUseFrozenNode (bool shouldUseCompiledNode)
{
    projectNodeHolder.setEnabled (shouldUseCompiledNode);
}
} // namespace scriptnode
