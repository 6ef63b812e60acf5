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
            auto& place = order[(size_t) it->position];

            if (isSameText(getId(place), id) && f(getModule(place), it->position))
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

            // An unmade chain is tested as the empty chain of its kind that stands for it, and
            // made only when that passes.
            auto passes = [&](Place& place) {
                if (place.module == nullptr && place.parent->getUnmadeChildren() != nullptr
                    && ! test(place.parent->getUnmadeChildren()->getStandIn()))
                    return false;

                return test(getModule(place));
            };

            while (position < (int) order.size() && ! passes(order[(size_t) position]))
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

    // A module, or a child its parent left unmade (made when a lookup returns it).
    struct Place
    {
        Processor* module = nullptr;
        Processor* parent = nullptr;
        int childIndex = 0;
    };

    static Processor* getModule(Place& place);
    static const juce::String& getId(Place& place);

    void update(Processor* root);
    std::vector<Entry>::const_iterator lowerBound(size_t h) const;

    juce::SpinLock lock;
    Processor* builtRoot = nullptr;
    uint64_t builtGeneration = 0;
    bool built = false;
    int numBuilds = 0;
    int rememberedTag = -1;
    int rememberedPosition = 0;
    std::vector<Place> order;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE(ModuleIdIndex)
};
} // namespace mivo
