/*
 * Answers lookups of component nodes by id from a hash table that is filled lazily. setTree() and
 * some listener calls only set the stale flag, and find() then runs rebuild() before it reads the
 * table. While the table is current, added and removed subtrees pass through enter() and drop(),
 * which turn to tree-order comparisons or the stale flag once two nodes share an id. The table and
 * the walks take no lock themselves, so their callers must already hold the mutex.
 */
#include "scripting/content/ComponentNodeIndex.h"

#include "scripting/content/ContentIds.h"

#include <algorithm>
#include <vector>

namespace mivo::ScriptingApi
{
namespace
{
template <typename Visitor>
void visitDepthFirst(const juce::ValueTree& node, const Visitor& visit)
{
    visit(node);

    for (int i = 0; i < node.getNumChildren(); ++i)
        visitDepthFirst(node.getChild(i), visit);
}

/** The child indices from the root down to the node; false when the node is not below the root. */
bool pathFromRoot(const juce::ValueTree& root, juce::ValueTree node, std::vector<int>& path)
{
    // Collects the indices from the node upwards and reverses them at the end: the third child of
    // the root's first child pushes 2, then 0, and yields {0, 2}. The root itself yields an empty
    // path and true.
    path.clear();

    while (node != root)
    {
        auto parent = node.getParent();

        if (! parent.isValid())
            return false;

        path.push_back(parent.indexOf(node));
        node = parent;
    }

    std::reverse(path.begin(), path.end());
    return true;
}
} // namespace

//==============================================================================
ComponentNodeIndex::NodeTable::Slot* ComponentNodeIndex::NodeTable::find(const juce::String& id) noexcept
{
    // A table without slots has no valid mask, as size() - 1 would wrap around.
    if (slots.empty())
        return nullptr;

    const auto hash = hashOf(id);
    const auto mask = slots.size() - 1;

    // The loop has no bound of its own. It ends at a match or at a slot that never held an entry,
    // and emplace() keeps at least a quarter of the slots in that state.
    for (auto i = firstSlot(hash);; i = (i + 1) & mask)
    {
        auto& slot = slots[i];

        if (slot.used && slot.hash == hash && SameTextBytes()(slot.id, id))
            return &slot;

        if (! slot.used && ! slot.erased)
            return nullptr;
    }
}

std::pair<ComponentNodeIndex::NodeTable::Slot*, bool> ComponentNodeIndex::NodeTable::emplace(const juce::String& id,
                                                                                                const juce::ValueTree& node)
{
    // At most three quarters of the slots hold or held an entry, so that a probe ends soon.
    if ((numUsed + numErased + 1) * 4 > slots.size() * 3)
        rehash(std::max<size_t>(16, numUsed * 2 >= slots.size() ? slots.size() * 2 : slots.size()));

    const auto hash = hashOf(id);
    const auto mask = slots.size() - 1;
    Slot* reusable = nullptr;

    for (auto i = firstSlot(hash);; i = (i + 1) & mask)
    {
        auto& slot = slots[i];

        if (slot.used)
        {
            if (slot.hash == hash && SameTextBytes()(slot.id, id))
                return { &slot, false };

            continue;
        }

        if (slot.erased)
        {
            // Only remembered for now: the id may still sit further along the probe, and filling
            // this slot at once would enter it twice.
            if (reusable == nullptr)
                reusable = &slot;

            continue;
        }

        auto& target = reusable != nullptr ? *reusable : slot;

        if (target.erased)
            --numErased;

        target.hash = hash;
        target.id = id;
        target.node = node;
        target.used = true;
        target.erased = false;
        ++numUsed;
        return { &target, true };
    }
}

// The slot is marked, not simply emptied. If A sits in slot 5 and B, with the same first slot,
// went on to 6, a plain gap at 5 would end the probe for B too early.
void ComponentNodeIndex::NodeTable::erase(Slot& slot) noexcept
{
    slot.id = {};
    slot.node = {};
    slot.used = false;
    slot.erased = true;
    --numUsed;
    ++numErased;
}

void ComponentNodeIndex::NodeTable::clear() noexcept
{
    for (auto& slot : slots)
        slot = {};

    numUsed = numErased = 0;
}

// Doubling from 16 keeps the size a power of two, which the masks rely on. For 128 entries it
// stops at 256 slots, the first size where slots * 3 reaches 128 * 4 = 512; emplace() then grows
// or cleans the table only at the 193rd entry.
void ComponentNodeIndex::NodeTable::reserve(size_t numEntries)
{
    size_t numSlots = 16;

    while (numSlots * 3 < numEntries * 4)
        numSlots *= 2;

    if (numSlots > slots.size())
        rehash(numSlots);
}

// Also called with the unchanged size, when erased marks rather than entries fill the table: they
// are not carried over. Pointers to slots are invalid afterwards.
void ComponentNodeIndex::NodeTable::rehash(size_t numSlots)
{
    auto old = std::move(slots);
    slots.clear();
    slots.resize(numSlots);
    numUsed = numErased = 0;
    const auto mask = numSlots - 1;

    for (auto& entry : old)
    {
        if (! entry.used)
            continue;

        // firstSlot() reads the size of the new array, so this must follow the resize. The ids are
        // known to differ, so a free slot is all that is searched for.
        auto i = firstSlot(entry.hash);

        while (slots[i].used)
            i = (i + 1) & mask;

        slots[i] = std::move(entry);
        ++numUsed;
    }
}

//==============================================================================
ComponentNodeIndex::~ComponentNodeIndex()
{
    root.removeListener(this);
}

void ComponentNodeIndex::setTree(const juce::ValueTree& newRoot)
{
    const std::lock_guard<std::mutex> sl(lock);
    // The listener goes before the assignment: assigning to a ValueTree that has listeners calls
    // valueTreeRedirected(), which would try to take the lock already held here.
    root.removeListener(this);
    root = newRoot;
    root.addListener(this);
    nodes.clear();
    stale = true;
    movingNode = {};
    restoreFlagChanges.fetch_add(1, std::memory_order_acq_rel);
}

juce::ValueTree ComponentNodeIndex::find(const juce::String& id) const
{
    const std::lock_guard<std::mutex> sl(lock);

    if (stale)
        rebuild();

    const auto* slot = nodes.find(id);
    return slot != nullptr ? slot->node : juce::ValueTree();
}

void ComponentNodeIndex::moveNode(juce::ValueTree node, juce::ValueTree newParent)
{
    auto oldParent = node.getParent();

    {
        const std::lock_guard<std::mutex> sl(lock);

        // A node put under itself is refused by the tree; one that leaves or joins the root
        // changes what the index holds.
        if (! stale && ! hasEqualIds && isUnderRoot(oldParent) && isUnderRoot(newParent)
            && newParent != node && ! newParent.isAChildOf(node))
            movingNode = node;
    }

    // The tree changes outside the lock because its listener calls take the same non-recursive
    // mutex on this thread.
    oldParent.removeChild(node, nullptr);
    newParent.appendChild(node, nullptr);

    const std::lock_guard<std::mutex> sl(lock);
    movingNode = {};
}

void ComponentNodeIndex::rebuild() const
{
    nodes.clear();
    hasEqualIds = false;
    stale = false;
    movingNode = {};

    // Room for an interface's worth of components: the nodes added one by one then enter
    // without the table being spread out again and again.
    nodes.reserve(128);

    if (root.isValid())
        visitDepthFirst(root, [this](const juce::ValueTree& node) {
            // emplace() must stay on the left of the "or": on the right, it would be skipped after
            // the first duplicate. It keeps the existing entry, so the first node in the walk
            // wins.
            if (const auto* id = node.getPropertyPointer(ContentIds::id))
                hasEqualIds = ! nodes.emplace(id->toString(), node).second || hasEqualIds;
        });
}

bool ComponentNodeIndex::comesBefore(const juce::ValueTree& a, const juce::ValueTree& b) const
{
    std::vector<int> pathA, pathB;

    if (! pathFromRoot(root, a, pathA) || ! pathFromRoot(root, b, pathB))
        return false;

    // A parent comes before its children, so a shorter equal path is the earlier node.
    return std::lexicographical_compare(pathA.begin(), pathA.end(), pathB.begin(), pathB.end());
}

void ComponentNodeIndex::enter(const juce::ValueTree& subtree) const
{
    visitDepthFirst(subtree, [this](const juce::ValueTree& node) {
        if (const auto* id = node.getPropertyPointer(ContentIds::id))
        {
            auto [slot, added] = nodes.emplace(id->toString(), node);

            if (! added)
            {
                hasEqualIds = true;

                // A subtree can be inserted ahead of the node already entered, so the tree
                // positions decide: path {0, 2} comes before {1}, and the new node then takes over
                // the entry.
                if (comesBefore(node, slot->node))
                    slot->node = node;
            }
        }
    });
}

void ComponentNodeIndex::drop(const juce::ValueTree& subtree) const
{
    visitDepthFirst(subtree, [this](const juce::ValueTree& node) {
        // Returning ends this visit only, not the walk. Once the flag is set, the remaining nodes
        // are passed over, as the next lookup refills the table anyway.
        if (stale)
            return;

        if (const auto* id = node.getPropertyPointer(ContentIds::id))
        {
            auto* slot = nodes.find(id->toString());

            if (slot == nullptr || slot->node != node)
                return;

            // Another node may carry the id further on: only a new walk finds it.
            if (hasEqualIds)
                stale = true;
            else
                nodes.erase(*slot);
        }
    });
}

void ComponentNodeIndex::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    if (property == ContentIds::saveInPreset || property == ContentIds::isPluginParameter
        || property == ContentIds::macroControl || property == ContentIds::radioGroup)
        restoreFlagChanges.fetch_add(1, std::memory_order_acq_rel);

    if (property != ContentIds::id)
        return;

    const std::lock_guard<std::mutex> sl(lock);
    stale = true;
}

void ComponentNodeIndex::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child)
{
    const std::lock_guard<std::mutex> sl(lock);

    if (! stale && ! isMoving(child))
        enter(child);
}

void ComponentNodeIndex::valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree& child, int)
{
    const std::lock_guard<std::mutex> sl(lock);

    if (! stale && ! isMoving(child))
        drop(child);
}

void ComponentNodeIndex::valueTreeChildOrderChanged(juce::ValueTree&, int, int)
{
    const std::lock_guard<std::mutex> sl(lock);

    // With distinct ids, each id still leads to the same node after a reordering, so nothing needs
    // to be read again.
    if (hasEqualIds)
        stale = true;
}

void ComponentNodeIndex::valueTreeRedirected(juce::ValueTree&)
{
    const std::lock_guard<std::mutex> sl(lock);
    stale = true;
    restoreFlagChanges.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace mivo::ScriptingApi
