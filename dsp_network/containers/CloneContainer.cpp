/*
 * Runs a row of alike child containers in series, or side by side with their outputs summed, and
 * mirrors edits made inside one clone to the others. The clone count takes effect at once, while a
 * new split mode goes through a deferred trigger to applyProcessType, which swaps the scratch
 * buffers under the write side of cloneLock. Audio, events and resets try for the read side and
 * give up rather than wait. Tree edits arrive through TreeWatcher, which initialise creates, and
 * are carried from clone to clone by index paths. The two summing modes need buffers sized by
 * prepare.
 */
#include "dsp_network/containers/CloneContainer.h"

#include "dsp_network/containers/ScratchPlacement.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/NodeProfiler.h"

#include <array>

namespace scriptnode
{
namespace
{
bool isSupportedChannelCount (int c) noexcept
{
    // Asked by the summing modes alone: a block with, say, 5 channels passes through them
    // unchanged, while Serial mode takes it as it is.
    return c == 1 || c == 2 || c == 3 || c == 4 || c == 6 || c == 8 || c == 16;
}

void numClonesCallback (void* obj, double v)
{
    // A cast from void* neither checks nor adjusts the pointer, so obj has to be the CloneNode
    // itself, as createInternalParameterList registers it.
    static_cast<CloneNode*> (obj)->setNumClones (v);
}

void splitSignalCallback (void* obj, double v)
{
    static_cast<CloneNode*> (obj)->setSplitSignal (v);
}

const juce::Array<juce::Identifier>& getSyncedProperties()
{
    // ID is left out on purpose of uniqueness: syncConnections looks nodes up by it, so clones
    // must not share one. A property missing from this list stays local to the clone it was edited
    // in.
    static const juce::Array<juce::Identifier> ids {
        GraphIds::MinValue, GraphIds::MaxValue, GraphIds::StepSize, GraphIds::SkewFactor, GraphIds::Value,
        GraphIds::Automated, GraphIds::Bypassed, GraphIds::NodeColour, GraphIds::Folded, GraphIds::ShowParameters,
        GraphIds::IsVertical, GraphIds::Comment, GraphIds::Frozen, GraphIds::Index, GraphIds::EmbeddedData
    };
    return ids;
}
} // namespace

//==============================================================================
/** Routes the changes below the clones' "Nodes" tree and of the node's own tree to the clone node. */
class CloneNode::TreeWatcher : private juce::ValueTree::Listener
{
public:
    // One listener on the node's own tree hears everything below it once ("Nodes" included).
    TreeWatcher (CloneNode& c) : owner (c), nodes (c.getNodeTree()), own (c.getValueTree())
    {
        own.addListener (this);
    }

    ~TreeWatcher() override
    {
        own.removeListener (this);
    }

private:
    // Counts the "Nodes" tree itself as a match, so that adding or removing a whole clone passes
    // the test in childChanged.
    bool isBelowNodes (const juce::ValueTree& t) const { return t == nodes || t.isAChildOf (nodes); }

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override
    {
        if (t == own)
        {
            if (id == GraphIds::DisplayedClones)
                owner.updateDisplayedClones();

            return;
        }

        // The "Nodes" tree is excluded because it belongs to no clone and so has no counterpart to
        // copy a property to.
        if (t != nodes && isBelowNodes (t) && getSyncedProperties().contains (id))
            owner.syncProperty (t, id);
    }

    // Handles both directions of a child change. For a removal the child has already left its
    // parent, so index is the place it used to have.
    void childChanged (juce::ValueTree& parent, juce::ValueTree& child, int index, bool added)
    {
        if (! isBelowNodes (parent))
            return;

        // Comes before checkClones, which may raise the NumClones value to the new count; the
        // maximum has to allow that value first.
        if (parent == nodes)
            owner.updateNumClonesMaximum();

        if (parent.hasType (GraphIds::Nodes))
            owner.checkClones (added);

        if (parent.hasType (GraphIds::Connections) || parent.hasType (GraphIds::ModulationTargets))
            owner.syncConnections (parent, child, index, added);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        childChanged (parent, child, parent.indexOf (child), true);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        childChanged (parent, child, index, false);
    }

    CloneNode& owner;
    juce::ValueTree nodes, own;
};

//==============================================================================
CloneNode::CloneNode (DspNetwork* n, juce::ValueTree d)
    : SerialNode (n, std::move (d)), processTypeChange (*this, [this] { applyProcessType (false); }, false)
{
    // Writes the default into the tree, so a node created without the property carries it from
    // then on.
    if (! nodeTree.hasProperty (GraphIds::ShowClones))
        nodeTree.setProperty (GraphIds::ShowClones, true, getUndoManager());

    showClones.referTo (nodeTree, GraphIds::ShowClones, getUndoManager(), true);
}

CloneNode::~CloneNode()
{
    // The watcher goes first so that no tree change calls into a node being torn down. The write
    // lock then waits for a running reader before the buffers are freed.
    watcher = nullptr;
    mivo::ReadWriteSpinLock::ScopedWriteLock sl (cloneLock);
    workBuffer = {};
    savedInput = {};
}

void CloneNode::initialise()
{
    initListeners (false);
    initFixedParameters();
    // Created before the default child is added below, so that this addition already runs through
    // childChanged like a later one.
    watcher = std::make_unique<TreeWatcher> (*this);

    auto nodes = getNodeTree();

    if (nodes.getNumChildren() == 0)
    {
        if (auto* network = getRootNetwork())
        {
            if (auto* first = network->create ("container.chain", getId() + "_child"))
            {
                // The new node's tree isn't part of the clone tree yet, so its colour needs no
                // undo step; adding it on the next line does.
                first->getValueTree().setProperty (GraphIds::NodeColour, (juce::int64) 0xff949494, nullptr);
                nodes.addChild (first->getValueTree(), -1, getUndoManager());
            }
        }
    }

    // Needed for a tree that was loaded with its clones in place, since no child is added then and
    // the watcher hears nothing.
    updateNumClonesMaximum();
    updateDisplayedClones();
}

juce::Array<parameter::description> CloneNode::createInternalParameterList()
{
    // NumClones has to stay the first entry, because checkClones fetches it as parameter 0. The
    // maximum of 16 is a starting value that updateNumClonesMaximum replaces in the tree.
    parameter::description numClonesParameter ("NumClones");
    numClonesParameter.setRange (ParameterRange (1.0, 16.0, 1.0));
    numClonesParameter.setDefaultValue (1.0);
    numClonesParameter.setCallback (this, &numClonesCallback);

    parameter::description split ("SplitSignal");
    // The position of a name is its parameter value: 0 is Serial, 1 Parallel and 2 Copy, so the
    // default of 2.0 selects Copy.
    split.setParameterValueNames ({ "Serial", "Parallel", "Copy" });
    split.setDefaultValue (2.0);
    split.setCallback (this, &splitSignalCallback);

    return { numClonesParameter, split };
}

//==============================================================================
void CloneNode::setNumClones (double value)
{
    // Bypasses the clones from index value upwards. With 4 clones and a value of 3, clones 0 to 2
    // run and clone 3 is bypassed.
    for (int i = 0; i < childList.size(); ++i)
        if (auto* c = childList[i].get())
            c->setBypassed ((double) i >= value);

    const int total = getTotalNumClones();

    if (total == 0)
        return;

    const int n = (int) value;
    // Keeps the count between 1 and the number of clones: with 4 clones, 10 becomes 4 and 0
    // becomes 1. Without clones the last count stays, as the method has returned by now.
    const int newCount = n > 0 ? juce::jmin (total, n) : 1;

    if (newCount != numClones.load())
    {
        numClones.store (newCount);

        // Listeners are held through references that can turn null, so a deleted one is skipped
        // here.
        for (auto& l : countListeners)
            if (auto* listener = l.get())
                listener->numClonesChanged (newCount);
    }
}

void CloneNode::setSplitSignal (double value)
{
    requestedProcessType = juce::jlimit (0, 2, (int) value);

    // The tree and the buffers belong to the message thread; a change inside processing waits there.
    processTypeChange.trigger();
}

// Brings the tree, the mode and the buffers in line with requestedProcessType. prepare passes
// force because the block size or channel count may have changed while the mode did not.
void CloneNode::applyProcessType (bool force)
{
    // Serial is shown vertically, the two summing modes horizontally. This runs before the early
    // return, so the flag is corrected even when the mode is unchanged.
    if (isVertical.getValue() != (requestedProcessType < 1))
        isVertical.storeValue (requestedProcessType < 1, getUndoManager());

    if (! force && requestedProcessType == processType)
        return;

    // Mode and buffers change together under the write lock, so process can't see Copy mode with
    // the buffers of another mode. Blocks arriving meanwhile fail their try-lock and are left as
    // they are.
    mivo::ReadWriteSpinLock::ScopedWriteLock sl (cloneLock);
    processType = requestedProcessType;
    workBuffer = {};
    savedInput = {};

    const int size = cloneSpecs.numChannels * cloneSpecs.blockSize;

    // Before the first prepare there is no size to allocate for. The mode is stored all the same,
    // and prepare calls again with force to get the buffers.
    if (size <= 0)
        return;

    // Each buffer has a page of slack, in which the block's place decides where its area starts.
    if (processType >= Parallel)
    {
        workBuffer.data.reset (new float[(size_t) (size + ScratchPlacement::slackFloats)]());
        // Holds the usable size without the slack, as process compares it with the block. Two
        // channels of 512 samples give 1024.
        workBuffer.capacity = size;
    }

    if (processType == Copy)
    {
        savedInput.data.reset (new float[(size_t) (size + ScratchPlacement::slackFloats)]());
        savedInput.capacity = size;
    }
}

void CloneNode::addNumClonesListener (CloneCountListener* l)
{
    if (l == nullptr)
        return;

    countListeners.addIfNotAlreadyThere (l);
    // Tells a new listener the current count at once, since numClonesChanged is otherwise sent
    // when the count changes.
    l->numClonesChanged (numClones.load());
}

void CloneNode::removeNumClonesListener (CloneCountListener* l)
{
    countListeners.removeAllInstancesOf (l);
}

//==============================================================================
void CloneNode::prepare (PrepareSpecs ps)
{
    NodeBase::prepare (ps);
    // The children are prepared from a copy, so cloneSpecs below keeps the specs as they came in,
    // whatever happens to the copy.
    auto copy = ps;
    prepareNodes (copy);

    cloneSpecs = ps;
    applyProcessType (true);
}

void CloneNode::process (ProcessDataDyn& d)
{
    NodeProfiler np (this, d.getNumSamples());

    if (isBypassed())
    {
        // A bypassed clone node still runs its first clone on the whole block, without the count,
        // the split mode or the lock.
        if (auto* first = childList.size() > 0 ? childList.getReference (0).get() : nullptr)
            first->process (d);

        return;
    }

    // The audio thread must not wait for a buffer swap. If the lock is taken, the block leaves
    // with its input unchanged.
    mivo::ReadWriteSpinLock::ScopedTryRead sl (cloneLock);

    if (! sl.ok())
        return;

    // The stored count can be larger than the child list after a removal, so both limit the loop.
    const int k = juce::jmin (numClones.load(), childList.size());

    if (processType == Serial)
    {
        // In series each clone works in place on the result of the one before it.
        for (int i = 0; i < k; ++i)
            if (auto* c = childList.getReference (i).get())
                c->process (d);

        return;
    }

    const int numSamples = d.getNumSamples();
    const int numChannels = d.getNumChannels();
    const int total = numSamples * numChannels;

    // A block larger than the prepared size is passed through instead of written past the buffers.
    // Before prepare the capacity is 0, so this also covers a node without buffers.
    if (! isSupportedChannelCount (numChannels) || total > workBuffer.capacity
        || (processType == Copy && total > savedInput.capacity))
        return;

    auto** io = d.getRawDataPointers();
    const float* block = numChannels > 0 ? io[0] : workBuffer.data.get();
    float* workArea = ScratchPlacement::placeBelow (workBuffer.data.get(), block,
                                                    processType == Copy ? ScratchPlacement::secondArea : ScratchPlacement::firstArea);
    float* savedArea = processType == Copy ? ScratchPlacement::placeBelow (savedInput.data.get(), block, ScratchPlacement::firstArea) : nullptr;
    std::array<float*, DspNetwork::maxProcessChannels> work {};

    // Channels are packed by the length of this block, not of the prepared one: at 256 samples,
    // channel 1 starts at offset 256. That keeps them within the total checked above.
    for (int c = 0; c < numChannels; ++c)
        work[(size_t) c] = workArea + c * numSamples;

    if (processType == Copy)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            juce::FloatVectorOperations::copy (savedArea + c * numSamples, io[c], numSamples);
            // The block becomes the sum of the clones' outputs, so in Copy mode it has to start
            // from silence once the input is saved. Parallel skips this, and its input stays in
            // the sum.
            juce::FloatVectorOperations::clear (io[c], numSamples);
        }
    }

    for (int i = 0; i < k; ++i)
    {
        NodeBase::Ptr clone = childList.getReference (i).get();

        if (clone == nullptr)
            continue;

        // Channel by channel: memset and memcpy move a block as large as all channels together
        // with a string instruction, which some cores run slower than their vector loops.
        for (int c = 0; c < numChannels; ++c)
        {
            // The work buffer still holds the previous clone's output and is refilled for each
            // clone. With three clones that pass their signal on, an input of 0.5 gives 1.5 in
            // Copy mode; in Parallel they receive silence and the result stays 0.5.
            if (processType == Copy)
                juce::FloatVectorOperations::copy (work[(size_t) c], savedArea + c * numSamples, numSamples);
            else
                juce::FloatVectorOperations::clear (work[(size_t) c], numSamples);
        }

        ProcessDataDyn wd (work.data(), numSamples, numChannels);
        // Each clone is handed the block's events, with their positions still valid because the
        // work buffer spans the same samples.
        wd.setEvents (d.getEvents(), d.getNumEvents());
        clone->process (wd);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (io[c], work[(size_t) c], numSamples);
    }
}

template <typename F>
void CloneNode::forEachActiveClone (F&& f)
{
    // Like process, this does not wait: while the write lock is held, the reset or event is not
    // delivered to the clones.
    mivo::ReadWriteSpinLock::ScopedTryRead sl (cloneLock);

    if (! sl.ok())
        return;

    const int k = juce::jmin (numClones.load(), childList.size());

    for (int i = 0; i < k; ++i)
        if (auto* c = childList.getReference (i).get())
            f (*c);
}

void CloneNode::reset()
{
    forEachActiveClone ([] (NodeBase& c) { c.reset(); });
}

void CloneNode::handleMivoEvent (mivo::MivoEvent& e)
{
    forEachActiveClone ([&e] (NodeBase& c) { c.handleMivoEvent (e); });
}

//==============================================================================
void CloneNode::updateNumClonesMaximum()
{
    auto p = getParameterTree().getChildWithProperty (GraphIds::ID, "NumClones");

    // The maximum stays at 1 or more, so the range never collapses below its minimum when the last
    // clone is removed.
    if (p.isValid())
        p.setProperty (GraphIds::MaxValue, juce::jmax (1, getTotalNumClones()), getUndoManager());
}

// Compares node types and nesting in order and ignores ids and parameter values. A node without a
// "Nodes" tree yields an invalid tree with 0 children, so two plain nodes of one type match.
bool CloneNode::hasSameStructure (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a[GraphIds::FactoryPath].toString() != b[GraphIds::FactoryPath].toString())
        return false;

    auto na = a.getChildWithName (GraphIds::Nodes);
    auto nb = b.getChildWithName (GraphIds::Nodes);

    if (na.getNumChildren() != nb.getNumChildren())
        return false;

    for (int i = 0; i < na.getNumChildren(); ++i)
        if (! hasSameStructure (na.getChild (i), nb.getChild (i)))
            return false;

    return true;
}

void CloneNode::checkClones (bool wasAdded)
{
    auto* network = getRootNetwork();
    auto nodes = getNodeTree();

    if (network != nullptr)
    {
        auto& errors = network->getExceptionHandler();
        // The errors are built anew from the current tree, so a mismatch that an edit has resolved
        // disappears here.
        errors.removeError (this, Error::CloneChildMismatch);

        if (nodes.getNumChildren() > 0)
        {
            auto first = nodes.getChild (0);

            if (! first[GraphIds::FactoryPath].toString().startsWith ("container."))
                errors.addError (this, Error { Error::CloneChildMismatch, 0, 0 }, "clone root element must be a container");

            // Comparing with the first clone is enough: clones that all match it also match each
            // other.
            for (int i = 1; i < nodes.getNumChildren(); ++i)
                if (! hasSameStructure (first, nodes.getChild (i)))
                    errors.addError (this, Error { Error::CloneChildMismatch, 0, 0 }, "clone doesn't match");
        }
    }

    cloneChangeBroadcaster.sendMessage (juce::sendNotificationSync, this);

    if (auto* p = getParameterFromIndex (0))
    {
        const int count = nodes.getNumChildren();
        const double v = p->getValue();

        // Lets a count that stood at the maximum follow the change. With 3 of 3 clones active,
        // adding a fourth sets the value to 4; with 2 of 3 active it stays at 2.
        if ((wasAdded && v == (double) (count - 1)) || (! wasAdded && v == (double) (count + 1)))
            p->getTreeWithValue().setProperty (GraphIds::Value, count, getUndoManager());
    }

    updateDisplayedClones();
}

void CloneNode::syncProperty (juce::ValueTree& t, const juce::Identifier& id)
{
    auto nodes = getNodeTree();

    // Clones are switched one by one by the clone count.
    if (id == GraphIds::Bypassed && t.getParent() == nodes)
        return;

    // Writing to the other clones makes the watcher call this method again for the same property.
    // The id in syncingIds ends that recursion, while a different property can still be mirrored
    // in between.
    if (syncingIds.contains (id))
        return;

    syncingIds.add (id);

    EquivalentTreeList list (*this, t, true);
    const auto value = t[id];

    for (auto& other : list.trees)
        if (other.isValid())
            other.setProperty (id, value, getUndoManager());

    syncingIds.removeFirstMatchingValue (id);
}

void CloneNode::syncConnections (juce::ValueTree& parent, juce::ValueTree& child, int index, bool wasAdded)
{
    // The additions and removals made below come back through the watcher; without this flag each
    // would be mirrored again.
    if (connectionSyncActive)
        return;

    juce::ScopedValueSetter<bool> svs (connectionSyncActive, true);

    auto* network = getRootNetwork();
    auto nodes = getNodeTree();
    EquivalentTreeList list (*this, parent, true);

    // An empty path means the parent lies in no clone. The list is then empty too, so the loop
    // doesn't run and -1 is never compared.
    const int sourceClone = list.path.isEmpty() ? -1 : list.path[0];

    for (int k = 0; k < list.trees.size(); ++k)
    {
        auto target = list.trees.getReference (k);

        if (! target.isValid())
            continue;

        if (! wasAdded)
        {
            // A removed connection is matched by its position, not its content, and a shorter list
            // is left alone.
            if (index >= 0 && index < target.getNumChildren())
                target.removeChild (index, getUndoManager());

            continue;
        }

        auto copy = child.createCopy();
        auto* targetNode = network != nullptr ? network->getNodeWithId (child[GraphIds::NodeId].toString()) : nullptr;

        // A connection whose target node can't be found is not copied.
        if (targetNode == nullptr)
            continue;

        // A target inside the same clone points at the listed clone's copy of it; a target
        // anywhere else keeps its id, so the copy never loses its node.
        auto targetPath = getIndexPath (targetNode->getValueTree());

        if (! targetPath.isEmpty() && targetPath[0] == sourceClone)
        {
            // k can't serve as the clone index because the list leaves out the source. For a
            // source in clone 0 and a copy going to clone 2, a target path of 0, 0, 3 becomes 2,
            // 0, 3, and the id found there is used.
            const int cloneIndex = getIndexPath (target).getFirst();
            targetPath.set (0, cloneIndex);
            auto mapped = followIndexPath (nodes, targetPath);
            const auto mappedId = mapped[GraphIds::ID].toString();

            if (mappedId.isEmpty())
                continue;

            // The copy isn't in the tree yet, so this needs no undo step of its own; undoing the
            // addition below removes it whole.
            copy.setProperty (GraphIds::NodeId, mappedId, nullptr);
        }

        target.addChild (copy, -1, getUndoManager());
    }
}

// Turns a text of 1-based numbers and ranges into 0-based bits. With 4 clones, "1;3-5" sets bits
// 0, 2 and 3, as the end of the range is clamped to 4.
void CloneNode::updateDisplayedClones()
{
    auto text = nodeTree[GraphIds::DisplayedClones].toString().replaceCharacter (';', ',');
    auto tokens = juce::StringArray::fromTokens (text, ",", "");
    tokens.removeEmptyStrings();

    // Numbers from the file are clamped to the clones that exist (and never past the limit).
    const int limit = juce::jlimit (1, maxClones, getTotalNumClones());
    displayedClones.clear();

    // An empty text shows the first clone.
    if (tokens.isEmpty())
        displayedClones.setBit (0);

    for (auto& token : tokens)
    {
        if (! token.contains ("-"))
        {
            const int n = token.getIntValue();

            // A single number outside the existing clones is dropped, unlike the ends of a range,
            // which are clamped.
            if (n >= 1 && n <= limit)
                displayedClones.setBit (n - 1);

            continue;
        }

        auto parts = juce::StringArray::fromTokens (token, "-", "");
        parts.trim();
        parts.removeEmptyStrings();

        const int a = juce::jlimit (1, limit, parts.size() > 0 ? parts[0].getIntValue() : 0);
        // A missing end counts as 0 and is clamped to 1, so "3-" gives 3 and 1 and is skipped by
        // the test below.
        const int b = juce::jlimit (1, limit, parts.size() > 1 ? parts[1].getIntValue() : 0);

        if (a > b)
            continue;

        displayedClones.setRange (a - 1, b - a + 1, true);
    }

    int run = 0;

    while (run <= maxClones && displayedClones[run])
        ++run;

    if (run > getTotalNumClones() && getTotalNumClones() > 0)
        displayedClones.clearBit (getTotalNumClones() - 1);
}

bool CloneNode::isCloneShown (int index) const
{
    if (showClones.get())
        return true;

    // The selection matters when showing all clones is off; with no bit set, the first clone is
    // what remains visible.
    if (! displayedClones.isZero())
        return index >= 0 && index <= displayedClones.getHighestBit() && displayedClones[index];

    return index == 0;
}

//==============================================================================
int CloneNode::getCloneIndexOfNode (NodeBase* n)
{
    auto* clone = ContainerHelpers::findParentCloneNode (n);

    if (clone == nullptr)
        return -1;

    auto path = clone->getIndexPath (n->getValueTree());
    // The first step of the path is the clone's index. A result of -1 means there is no enclosing
    // clone node, while 0 also stands for a node that isn't below the "Nodes" tree.
    return path.isEmpty() ? 0 : path[0];
}

// Climbs from v to the "Nodes" tree and puts each child index in front, so the path reads from the
// clone down. It is empty for a tree outside the clones and for the "Nodes" tree itself.
juce::Array<int> CloneNode::getIndexPath (const juce::ValueTree& v) const
{
    juce::Array<int> path;
    auto nodes = nodeTree.getChildWithName (GraphIds::Nodes);
    auto t = v;

    while (t.isValid() && t != nodes)
    {
        auto parent = t.getParent();

        if (! parent.isValid())
            return {};

        path.insert (0, parent.indexOf (t));
        t = parent;
    }

    return t.isValid() ? path : juce::Array<int>();
}

juce::ValueTree CloneNode::followIndexPath (juce::ValueTree start, const juce::Array<int>& path)
{
    auto t = start;

    for (auto i : path)
    {
        // Clones may differ in structure while an edit is under way, so a step that doesn't exist
        // gives an invalid tree instead of a wrong one.
        if (! t.isValid() || i < 0 || i >= t.getNumChildren())
            return {};

        t = t.getChild (i);
    }

    return t;
}

CloneNode::EquivalentTreeList::EquivalentTreeList (CloneNode& c, juce::ValueTree s, bool skipSource)
    : cloneNode (c), source (std::move (s))
{
    path = c.getIndexPath (source);

    if (path.isEmpty())
        return;

    auto rest = path;
    // Dropping the clone index leaves a path that can be followed from any clone: 1, 0, 2 becomes
    // 0, 2. For a clone's root nothing is left, and the list holds the clone roots themselves.
    rest.remove (0);
    auto nodes = c.getNodeTree();

    for (auto clone : nodes)
    {
        auto t = followIndexPath (clone, rest);

        if (skipSource && t == source)
            continue;

        // Invalid trees are added as well when a clone lacks the counterpart, so users of the list
        // have to check isValid.
        trees.add (t);
    }
}

Parameter* CloneNode::EquivalentTreeList::getParameterForTree (const juce::ValueTree& tree, NodeBase* node)
{
    if (node == nullptr)
        return nullptr;

    for (int i = 0; i < node->getNumParameters(); ++i)
        if (auto* p = node->getParameterFromIndex (i); p != nullptr && p->getTreeWithValue() == tree)
            return p;

    // Searches the node's own parameters first and then its children depth first, returning null
    // when the tree belongs to none of them.
    if (auto* container = dynamic_cast<NodeContainer*> (node))
        for (int i = 0; i < container->getNumChildNodes(); ++i)
            if (auto* p = getParameterForTree (tree, container->getChildNode (i)))
                return p;

    return nullptr;
}
} // namespace scriptnode
