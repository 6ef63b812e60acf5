#pragma once

#include "toolkit/text/TextBytes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo::ScriptingApi
{
/** The nodes of a component property tree by their "id": for each id the node a depth-first
    search from the root meets first. Every component the interface script makes looks its node
    up, and so does every "parentComponent" it sets: a search would walk the whole tree each time.

    The index follows the tree through a listener: added and removed subtrees are entered and
    dropped as they come; a changed "id", a reordering among equal ids or a replaced tree make
    it read the whole tree again at the next lookup. Any thread: the tree's writers call the
    listener, lookups and listener share one lock.
*/
class ComponentNodeIndex : private juce::ValueTree::Listener
{
public:
    ComponentNodeIndex() = default;
    ~ComponentNodeIndex() override;

    /** Indexes this tree (an invalid one holds nothing). */
    void setTree(const juce::ValueTree& newRoot);

    /** The first node in depth-first order whose "id" reads as the text; invalid when none. */
    juce::ValueTree find(const juce::String& id) const;

    /** Takes the node from its parent and appends it to the new one, as removeChild() and
        appendChild() would. The index holds nodes, not places: while no two nodes share an id
        and both parents lie under the root, it stays as it is, and the move skips the walks
        that would drop the subtree's ids and enter them again ("parentComponent"). */
    void moveNode(juce::ValueTree node, juce::ValueTree newParent);

    /** Counts the changes, anywhere in the tree, of the properties a restore reads of every
        control ("saveInPreset", "isPluginParameter", "macroControl", "radioGroup"), and the
        tree's replacements: the components under the root keep what they read of them while it
        stays the same, with no listener of their own. Any thread. */
    juce::uint32 getRestoreFlagChanges() const noexcept { return restoreFlagChanges.load(std::memory_order_acquire); }

private:
    void rebuild() const;
    void enter(const juce::ValueTree& node) const;
    void drop(const juce::ValueTree& node) const;
    bool comesBefore(const juce::ValueTree& a, const juce::ValueTree& b) const;

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override;
    void valueTreeRedirected(juce::ValueTree&) override;

    /** The nodes by id in one flat table probed from the id's hash: an entry is no allocation
        of its own, and a lookup reads one or two slots. */
    class NodeTable
    {
    public:
        struct Slot
        {
            juce::String id;
            juce::ValueTree node;
            juce::uint32 hash = 0;
            bool used = false;   // holds an entry
            bool erased = false; // held one: probes go past it
        };

        /** The entry of the id, or nullptr. */
        Slot* find(const juce::String& id) noexcept;

        /** The entry of the id and true when it was made now with the node; the existing entry,
            left as it is, and false otherwise. */
        std::pair<Slot*, bool> emplace(const juce::String& id, const juce::ValueTree& node);

        void erase(Slot& slot) noexcept;
        void clear() noexcept;

        /** Room for that many entries without growing. */
        void reserve(size_t numEntries);

    private:
        static juce::uint32 hashOf(const juce::String& id) noexcept
        {
            return shortTextHash(id.getCharPointer().getAddress());
        }

        size_t firstSlot(juce::uint32 hash) const noexcept { return (size_t) ((hash * 0x9e3779b97f4a7c15ull) >> 24) & (slots.size() - 1); }
        void rehash(size_t numSlots);

        std::vector<Slot> slots;
        size_t numUsed = 0, numErased = 0;
    };

    juce::ValueTree root;
    mutable std::mutex lock;
    mutable NodeTable nodes;
    mutable bool stale = true;

    // The node moveNode() takes from one place under the root to another: its two listener
    // calls leave the index alone. A new walk of the tree in between (it would miss the node
    // while it has no parent) ends that, and the node is entered again as usual.
    mutable juce::ValueTree movingNode;
    bool isMoving(const juce::ValueTree& child) const { return movingNode.isValid() && child == movingNode && ! hasEqualIds; }
    bool isUnderRoot(const juce::ValueTree& node) const { return root.isValid() && (node == root || node.isAChildOf(root)); }
    std::atomic<juce::uint32> restoreFlagChanges { 0 };

    // Two nodes with one id were seen: removing the first or moving nodes needs the order again.
    mutable bool hasEqualIds = false;

    JUCE_DECLARE_NON_COPYABLE(ComponentNodeIndex)
};
} // namespace mivo::ScriptingApi
