/*
 * Passes changes of juce::ValueTrees on to stored callbacks, or copies them between two trees.
 * Each setCallback() takes the listener off its old tree, stores the new settings and registers
 * again; the child and property listeners then report what already exists as well. From there JUCE
 * calls the valueTree... overrides, which filter the event and either run the callback inside the
 * tree's own notification or trigger an asynchronous update. Where changes are queued, the queue
 * is guarded by pendingLock, and handleAsyncUpdate() swaps it out before calling back. Callbacks
 * from that path therefore see the tree as it is at delivery, not as it was when the change
 * happened.
 */
#include "toolkit/notifications/ValueTreeListeners.h"

#include "toolkit/notifications/LambdaBroadcaster.h"

namespace mivo::valuetree
{
// Stands in for the real property ids in coalesced mode. Callbacks receive this id, so they can
// tell such a delivery by comparing with it.
const juce::Identifier& getCoalescedId()
{
    static const juce::Identifier id("Coallescated");
    return id;
}

// Runs after a subclass's own members are gone, so a subclass whose handleAsyncUpdate() touches
// its members has to cancel in its own destructor too.
Base::~Base()
{
    cancelPendingUpdate();
}

//==============================================================================
IterationProtector::IterationProtector(juce::ValueTree t) : tree(std::move(t))
{
    // JUCE keeps a listener with the ValueTree object it was added to, not with the shared data,
    // so it has to be added to and removed from this same member.
    tree.addListener(this);
}

IterationProtector::~IterationProtector()
{
    tree.removeListener(this);
}

//==============================================================================
ChildListener::~ChildListener()
{
    cancelPendingUpdate();
    watchedTree.removeListener(this);
}

// The listener goes onto the member, since one added to the parameter would vanish with it on
// return. The callback is set before the last step because that step already reports the existing
// children, in synchronous mode before this method returns.
void ChildListener::setCallback(juce::ValueTree tree, AsyncMode newMode, const Callback& cb)
{
    watchedTree.removeListener(this);
    mode = newMode;
    watchedTree = tree;
    watchedTree.addListener(this);
    callback = cb;
    notifyExistingChildren();
}

// JUCE also reports changes deeper in the tree. With W watched and C its child, adding G to C
// arrives with parent C: that is not W, so it is dropped unless anyParent is set.
bool ChildListener::counts(const juce::ValueTree& parent, const juce::ValueTree& child) const
{
    return callback && (anyParent || parent == watchedTree) && isWatchedChild(child);
}

void ChildListener::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    if (! counts(parent, child))
        return;

    switch (mode)
    {
        case AsyncMode::Synchronous:
            // Set before the callback, so it is current while the callback runs. The queued modes
            // leave it alone.
            lastParent = parent;
            callback(child, true);
            break;

        case AsyncMode::Asynchronous:
        {
            const juce::ScopedLock sl(pendingLock);
            pending.addIfNotAlreadyThere({ child, true });
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coalesced:
        {
            const juce::ScopedLock sl(pendingLock);
            // Records the watched tree itself as a marker, which handleAsyncUpdate() expands into
            // the children present by then.
            pending.add({ watchedTree, true });
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Inactive:
            break;
    }
}

void ChildListener::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (! counts(parent, child))
        return;

    if (mode == AsyncMode::Synchronous)
    {
        lastRemovedIndex = index;
        lastParent = parent;
        callback(child, false);
    }
    else if (mode == AsyncMode::Asynchronous || mode == AsyncMode::Coalesced)
    {
        const juce::ScopedLock sl(pendingLock);
        // Coalesced mode names the child here too, not the watched tree: a removed child would no
        // longer be found by walking the children at delivery.
        pending.addIfNotAlreadyThere({ child, false });
        triggerAsyncUpdate();
    }
}

void ChildListener::handleAsyncUpdate()
{
    // Held while the callbacks run. The lock is re-entrant, so a callback may change the tree on
    // this thread, while a change from another thread waits to be queued.
    const juce::ScopedLock sl(pendingLock);

    // Taken out first: changes that the callbacks make are recorded for the next delivery.
    juce::Array<Change> toDeliver;
    toDeliver.swapWith(pending);

    if (! callback)
        return;

    for (auto& c : toDeliver)
    {
        if (c.tree == watchedTree)
        {
            for (auto child : watchedTree)
                callback(child, c.wasAdded);
        }
        else
        {
            callback(c.tree, c.wasAdded);
        }
    }
}

void ChildListener::notifyExistingChildren()
{
    if (! callback)
        return;

    switch (mode)
    {
        case AsyncMode::Synchronous:
        {
            IterationProtector ip(watchedTree);

            for (auto child : watchedTree)
                callback(child, true);

            break;
        }

        case AsyncMode::Asynchronous:
        {
            const juce::ScopedLock sl(pendingLock);
            // Drops changes still queued from before, which may belong to the previously watched
            // tree.
            pending.clearQuick();

            for (auto child : watchedTree)
                pending.addIfNotAlreadyThere({ child, true });

            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coalesced:
        {
            const juce::ScopedLock sl(pendingLock);
            pending.clearQuick();
            pending.add({ watchedTree, true });
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Inactive:
            break;
    }
}

//==============================================================================
RecursiveTypedChildListener::RecursiveTypedChildListener()
{
    // Lets counts() accept a change at any depth, which leaves the choice to the type check in
    // isWatchedChild().
    anyParent = true;
}

// Replaces the earlier choice. Call it before setCallback(): in synchronous mode that visits the
// existing tree at once, and with no type set nothing matches.
void RecursiveTypedChildListener::watchChildType(const juce::Identifier& type)
{
    watchedTypes.clearQuick();
    watchedTypes.add(type);
}

bool RecursiveTypedChildListener::isWatchedChild(const juce::ValueTree& child) const
{
    return watchedTypes.contains(child.getType());
}

void RecursiveTypedChildListener::notifyExistingChildren()
{
    if (mode != AsyncMode::Synchronous || ! callback)
    {
        ChildListener::notifyExistingChildren();
        return;
    }

    IterationProtector ip(watchedTree);
    visit(watchedTree);
}

// Reports a node before its descendants, and the starting tree itself if its type matches. For A
// with children B and D, and C inside B, the order is A, B, C, D. The index of -1 tells that no
// removal is behind the call.
void RecursiveTypedChildListener::visit(const juce::ValueTree& t)
{
    lastParent = t.getParent();
    lastRemovedIndex = -1;

    if (isWatchedChild(t))
        callback(t, true);

    for (auto child : t)
        visit(child);
}

//==============================================================================
ParentListener::~ParentListener()
{
    cancelPendingUpdate();
    tree.removeListener(this);
}

void ParentListener::setCallback(juce::ValueTree t, AsyncMode newMode, const std::function<void()>& cb)
{
    tree.removeListener(this);
    tree = t;
    mode = newMode;
    callback = cb;
    tree.addListener(this);
}

void ParentListener::valueTreeParentChanged(juce::ValueTree& t)
{
    if (t != tree || ! callback)
        return;

    if (mode == AsyncMode::Synchronous)
        callback();
    else
        triggerAsyncUpdate();
}

// Nothing is queued: the callback takes no argument, so several parent changes before the delivery
// need just one call.
void ParentListener::handleAsyncUpdate()
{
    if (callback)
        callback();
}

//==============================================================================
PropertyListener::~PropertyListener()
{
    cancelPendingUpdate();
    tree.removeListener(this);
}

void PropertyListener::setCallback(juce::ValueTree t, const juce::Array<juce::Identifier>& newIds, AsyncMode newMode,
                                   const Callback& cb)
{
    tree.removeListener(this);
    tree = t;
    tree.addListener(this);
    ids = newIds;
    callback = cb;
    mode = newMode;
    // Forgets the value seen on the former tree, so the first change here gets through even if it
    // equals that value.
    hasLastValue = false;

    if (! callback)
        return;

    switch (mode)
    {
        case AsyncMode::Synchronous:
            for (auto& id : ids)
                callback(id, tree[id]);
            break;

        case AsyncMode::Asynchronous:
        {
            const juce::ScopedLock sl(pendingLock);
            pendingIds = ids;
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coalesced:
        {
            const juce::ScopedLock sl(pendingLock);
            pendingIds.clearQuick();
            pendingIds.add(getCoalescedId());
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Inactive:
            break;
    }
}

void PropertyListener::valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id)
{
    if (t != tree || ! ids.contains(id) || ! callback)
        return;

    // A removed property reads as void and skips the comparison below, so a removal is passed on
    // whatever came before.
    const auto v = t[id];

    // One last value for all ids: a change of another id to the value passed on last is dropped too.
    // Before the first one there is none: an empty var would equal false, 0 and "".
    if (t.hasProperty(id) && hasLastValue && v == lastValue)
        return;

    lastValue = v;
    hasLastValue = true;

    if (auto* linked = dynamic_cast<PropertyListener*>(linkedListener.get()); linked != nullptr && ! forwarding)
    {
        // Guards against two listeners linked to each other passing a change back and forth.
        const juce::ScopedValueSetter<bool> svs(forwarding, true);
        // The linked listener applies its own tree, id, value and mode checks, so it ignores a
        // tree it does not watch. If it watches this one as well, the second report of the same
        // value is dropped by its last-value check.
        linked->valueTreePropertyChanged(t, id);
    }

    switch (mode)
    {
        case AsyncMode::Synchronous: callback(id, v); break;
        case AsyncMode::Asynchronous: record(id); break;
        case AsyncMode::Coalesced: record(getCoalescedId()); break;
        case AsyncMode::Inactive: break;
    }
}

// Stores the id without its value. If a property goes to 1, 2 and 3 before the delivery, there is
// one entry and one callback, with 3.
void PropertyListener::record(const juce::Identifier& id)
{
    const juce::ScopedLock sl(pendingLock);
    pendingIds.addIfNotAlreadyThere(id);
    triggerAsyncUpdate();
}

void PropertyListener::handleAsyncUpdate()
{
    const juce::ScopedLock sl(pendingLock);

    juce::Array<juce::Identifier> toDeliver;
    toDeliver.swapWith(pendingIds);

    if (! callback)
        return;

    for (auto& id : toDeliver)
        callback(id, tree[id]);
}

//==============================================================================
RecursivePropertyListener::~RecursivePropertyListener()
{
    cancelPendingUpdate();
    tree.removeListener(this);
}

void RecursivePropertyListener::setCallback(juce::ValueTree t, const juce::Array<juce::Identifier>& newIds,
                                            AsyncMode newMode, const Callback& cb)
{
    tree.removeListener(this);
    tree = t;
    tree.addListener(this);
    ids = newIds;
    mode = newMode;
    callback = cb;
}

void RecursivePropertyListener::valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id)
{
    if (! ids.contains(id) || ! callback)
        return;

    if (mode == AsyncMode::Synchronous)
    {
        callback(t, id);
    }
    else if (mode == AsyncMode::Asynchronous)
    {
        const juce::ScopedLock sl(pendingLock);
        // Not checked for duplicates: three changes of one property give three callbacks. The tree
        // is kept with the id because the change may lie anywhere below the watched one.
        pending.add({ t, id });
        triggerAsyncUpdate();
    }
}

void RecursivePropertyListener::handleAsyncUpdate()
{
    const juce::ScopedLock sl(pendingLock);

    juce::Array<Change> toDeliver;
    toDeliver.swapWith(pending);

    if (! callback)
        return;

    for (auto& c : toDeliver)
        callback(c.tree, c.id);
}

//==============================================================================
RemoveListener::~RemoveListener()
{
    cancelPendingUpdate();
    root.removeListener(this);
    // Weak references to this listener read null from here on.
    masterReference.clear();
}

// A tree is not told of its own removal as a child; its ancestors are. So the listener sits on the
// root, which exists as such only once the tree has a parent. Until then root and target stay
// invalid and removals are ignored.
void RemoveListener::setCallback(juce::ValueTree tree, const Callback& cb)
{
    root.removeListener(this);
    root = {};
    target = {};
    callback = cb;

    if (tree.getParent().isValid())
    {
        recursive = true;
        mode = AsyncMode::Synchronous;
        target = tree;
        root = tree.getRoot();
        root.addListener(this);
        return;
    }

    bindLater(tree, cb, true);
}

// The retry holds its own copies of the tree and callback, which keeps the tree's data alive while
// it waits.
void RemoveListener::bindLater(juce::ValueTree tree, Callback cb, bool firstTry)
{
    // The tree has no parent yet: try again on the message thread. Later retries are spaced
    // out, so a tree that never gets a parent does not keep the message thread busy.
    auto retry = [tree, cb](RemoveListener& l) mutable
    {
        if (l.root.isValid())
            return; // bound again meanwhile

        if (tree.getParent().isValid())
            l.setCallback(tree, cb);
        else
            l.bindLater(tree, cb, false);
    };

    if (firstTry)
        SafeAsyncCall::call(this, std::move(retry));
    else
        SafeAsyncCall::callWithDelay(this, std::move(retry), 30);
}

void RemoveListener::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (! callback || ! target.isValid())
        return;

    // JUCE calls this after detaching the child, but the child's own subtree is still whole. With
    // R > P > A > T and target T, removing A from P matches because T is still below A, and the
    // callback gets A, not T.
    bool matches;

    if (recursive)
        matches = (child == target || target.isAChildOf(child)) && parent.isAChildOf(root);
    else
        matches = parent == root && child == target;

    if (! matches)
        return;

    if (mode == AsyncMode::Asynchronous)
        triggerAsyncUpdate();
    else
        callback(child);
}

// The removed child is not stored, so this path passes the target, where the direct one passes the
// node that was taken out.
void RemoveListener::handleAsyncUpdate()
{
    if (callback)
        callback(target);
}

//==============================================================================
PropertySyncer::~PropertySyncer()
{
    unregister();
}

void PropertySyncer::unregister()
{
    treeA.removeListener(this);
    treeB.removeListener(this);
}

// Copies nothing by itself: values that already differ stay so until one of the listed properties
// changes.
void PropertySyncer::syncProperties(juce::ValueTree a, juce::ValueTree b, const juce::Array<juce::Identifier>& ids,
                                    juce::UndoManager* um)
{
    unregister();
    syncedIds = ids;
    undoManager = um;
    treeA = a;
    treeB = b;
    treeA.addListener(this);
    treeB.addListener(this);
}

// Excluding this listener from the write keeps the copy from coming straight back. A change in a
// subtree arrives with that subtree as t, matches neither tree and is ignored.
void PropertySyncer::valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id)
{
    if (! syncedIds.contains(id))
        return;

    if (t == treeA)
        treeB.setPropertyExcludingListener(this, id, treeA[id], undoManager);

    if (t == treeB)
        treeA.setPropertyExcludingListener(this, id, treeB[id], undoManager);
}
} // namespace mivo::valuetree
