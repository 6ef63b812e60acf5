#pragma once

#include "modules/core/IdText.h"
#include "modules/core/Processor.h"

#include <cstdint>
#include <vector>

namespace mivo
{
/** The modules at and below a root by id, in the tree's order (a module before its children, the
    children in their order): lookups by id read it instead of each walking the tree.

    It is built by the first lookup and built again by the first one after any module tree has
    changed (Processor::getTreeGeneration), so it never answers a module that was removed, renamed
    or deleted, and it knows every one added. Lookups from several threads take turns; callers
    hold the tree's iterator lock, as they would for a walk. Not copyable.
*/
class ModuleIdIndex
{
public:
    ModuleIdIndex() = default;

    /** Calls f(module, position) for the modules of the id in the tree's order until f returns
        true; position is the module's place in that order. */
    template <typename F>
    void forEachWithId(Processor* root, const juce::String& id, F&& f)
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        update(root);
        const auto h = id.hash();

        for (auto it = lowerBound(h); it != entries.end() && it->hash == h; ++it)
        {
            auto* p = order[(size_t) it->position];

            if (isSameText(p->getId(), id) && f(p, it->position))
                return;
        }
    }

    /** The first module of the id in the tree's order, or null. */
    Processor* findFirst(Processor* root, const juce::String& id);

    /** The position of the first module in the tree's order for which test(module) holds, or the
        number of modules when none does. The answer is kept with the tag until the index is built
        again: one tag per kind of test. */
    template <typename Test>
    int getFirstPositionWhere(Processor* root, int tag, Test&& test)
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        update(root);

        if (rememberedTag != tag || rememberedTag < 0)
        {
            int position = 0;

            while (position < (int) order.size() && ! test(order[(size_t) position]))
                ++position;

            rememberedTag = tag;
            rememberedPosition = position;
        }

        return rememberedPosition;
    }

    /** How many times the index was built (for tests). */
    int getNumBuilds() const noexcept { return numBuilds; }

private:
    struct Entry
    {
        size_t hash;
        int position;
    };

    void update(Processor* root);
    std::vector<Entry>::const_iterator lowerBound(size_t h) const;

    juce::SpinLock lock;
    Processor* builtRoot = nullptr;
    uint64_t builtGeneration = 0;
    bool built = false;
    int numBuilds = 0;
    int rememberedTag = -1;
    int rememberedPosition = 0;
    std::vector<Processor*> order;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE(ModuleIdIndex)
};
} // namespace mivo
