#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace mivo::valuetree
{
/** How a listener delivers: at once on the changing thread, or later on the message thread,
    one callback per recorded change or one summary callback. */
enum class AsyncMode
{
    Inactive = 0,
    Synchronous = 1,
    Asynchronous = 2,
    Coalesced = 3
};

/** The property id that coalesced property notifications carry (spelled as stored data expects). */
const juce::Identifier& getCoalescedId();

/** Base of the listener family: a value-tree listener with a pending-change lock and an async trigger. */
class Base : public juce::ValueTree::Listener, public juce::AsyncUpdater
{
public:
    Base() = default;
    ~Base() override;

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    void valueTreeRedirected(juce::ValueTree&) override {}

    AsyncMode getMode() const noexcept { return mode; }

    /** A property listener passes each change it accepts on to the linked property listener. */
    void setLinkedListener(Base* other) { linkedListener = other; }

protected:
    juce::WeakReference<Base> linkedListener;
    juce::CriticalSection pendingLock;
    AsyncMode mode = AsyncMode::Inactive;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(Base)
    JUCE_DECLARE_NON_COPYABLE(Base)
};

/** Registered on a tree while its children are walked synchronously; hears nothing. */
class IterationProtector : public Base
{
public:
    explicit IterationProtector(juce::ValueTree t);
    ~IterationProtector() override;
    void handleAsyncUpdate() override {}

private:
    juce::ValueTree tree;
};

/** Hears of children added to or removed from the watched tree. */
class ChildListener : public Base
{
public:
    using Callback = std::function<void(juce::ValueTree child, bool wasAdded)>;

    ChildListener() = default;
    ~ChildListener() override;

    /** Moves to the tree, then reports its existing children as added (in the given mode). */
    void setCallback(juce::ValueTree tree, AsyncMode mode, const Callback& callback);

    juce::ValueTree getLastParent() const { return lastParent; }
    int getLastRemovedIndex() const noexcept { return lastRemovedIndex; }

    virtual void notifyExistingChildren();

    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

protected:
    virtual bool isWatchedChild(const juce::ValueTree&) const { return true; }
    bool counts(const juce::ValueTree& parent, const juce::ValueTree& child) const;

    struct Change
    {
        juce::ValueTree tree;
        bool wasAdded;
        bool operator==(const Change& other) const { return tree == other.tree && wasAdded == other.wasAdded; }
    };

    bool anyParent = false;
    juce::Array<Change> pending;
    juce::ValueTree watchedTree;
    Callback callback;
    juce::ValueTree lastParent;
    int lastRemovedIndex = -1;
};

/** Hears of children of given types added or removed anywhere below the watched tree. */
class RecursiveTypedChildListener : public ChildListener
{
public:
    RecursiveTypedChildListener();

    /** Replaces the watched types by this one. */
    void watchChildType(const juce::Identifier& type);

    void notifyExistingChildren() override;

protected:
    bool isWatchedChild(const juce::ValueTree& child) const override;

private:
    void visit(const juce::ValueTree& t);

    juce::Array<juce::Identifier> watchedTypes;
};

/** Hears of the watched tree getting another parent. */
class ParentListener : public Base
{
public:
    ParentListener() = default;
    ~ParentListener() override;

    void setCallback(juce::ValueTree tree, AsyncMode mode, const std::function<void()>& callback);

    void valueTreeParentChanged(juce::ValueTree& t) override;
    void handleAsyncUpdate() override;

private:
    juce::ValueTree tree;
    std::function<void()> callback;
};

/** Hears of changes to some properties of one tree; repeated equal values are dropped. */
class PropertyListener : public Base
{
public:
    using Callback = std::function<void(const juce::Identifier& id, const juce::var& value)>;

    PropertyListener() = default;
    ~PropertyListener() override;

    /** Moves to the tree and fires the initial notification for every watched id. */
    void setCallback(juce::ValueTree tree, const juce::Array<juce::Identifier>& ids, AsyncMode mode,
                     const Callback& callback);

    void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    void record(const juce::Identifier& id);

    Callback callback;
    juce::ValueTree tree;
    juce::Array<juce::Identifier> ids;
    juce::Array<juce::Identifier> pendingIds;
    juce::var lastValue;
    bool hasLastValue = false;
    bool forwarding = false;
};

/** Hears of changes to some properties of any tree at or below the watched tree. */
class RecursivePropertyListener : public Base
{
public:
    using Callback = std::function<void(juce::ValueTree tree, const juce::Identifier& id)>;

    RecursivePropertyListener() = default;
    ~RecursivePropertyListener() override;

    void setCallback(juce::ValueTree tree, const juce::Array<juce::Identifier>& ids, AsyncMode mode,
                     const Callback& callback);

    void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    struct Change
    {
        juce::ValueTree tree;
        juce::Identifier id;
    };

    juce::ValueTree tree;
    Callback callback;
    juce::Array<juce::Identifier> ids;
    juce::Array<Change> pending;
};

/** Hears of the target tree leaving its tree, by its own removal or by that of an ancestor. */
class RemoveListener : public Base
{
public:
    using Callback = std::function<void(juce::ValueTree removed)>;

    RemoveListener() = default;
    ~RemoveListener() override;

    /** A tree without a parent yet is bound later on the message thread, once it has one. */
    void setCallback(juce::ValueTree tree, const Callback& callback);

    bool isBound() const { return root.isValid(); }

    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

private:
    void bindLater(juce::ValueTree tree, Callback cb, bool firstTry);

    bool recursive = false;
    Callback callback;
    juce::ValueTree root;
    juce::ValueTree target;

    JUCE_DECLARE_WEAK_REFERENCEABLE(RemoveListener)
};

/** Keeps some properties of two trees equal, in both directions, without echo. */
class PropertySyncer : public juce::ValueTree::Listener
{
public:
    PropertySyncer() = default;
    ~PropertySyncer() override;

    void syncProperties(juce::ValueTree a, juce::ValueTree b, const juce::Array<juce::Identifier>& ids,
                        juce::UndoManager* undoManager = nullptr);

    void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id) override;

private:
    void unregister();

    juce::Array<juce::Identifier> syncedIds;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree treeA, treeB;

    JUCE_DECLARE_NON_COPYABLE(PropertySyncer)
};
} // namespace mivo::valuetree
