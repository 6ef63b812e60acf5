#include "modules/core/ModuleIdIndex.h"

#include <algorithm>
#include <utility>

namespace mivo
{
Processor* ModuleIdIndex::findFirst(Processor* root, const juce::String& id)
{
    Processor* found = nullptr;
    forEachWithId(root, id, [&found](Processor* p, int) { found = p; return true; });
    return found;
}

Processor* ModuleIdIndex::getModule(Place& place)
{
    if (place.module == nullptr)
        place.module = place.parent->getChildProcessor(place.childIndex);

    return place.module;
}

const juce::String& ModuleIdIndex::getId(Place& place)
{
    if (place.module == nullptr)
        if (auto* unmade = place.parent->getUnmadeChildren())
            if (auto* id = unmade->getUnmadeId(place.childIndex))
                return *id;

    return getModule(place)->getId();
}

std::vector<ModuleIdIndex::Entry>::const_iterator ModuleIdIndex::lowerBound(size_t h) const
{
    return std::lower_bound(entries.begin(), entries.end(), h, [](const Entry& e, size_t value) { return e.hash < value; });
}

void ModuleIdIndex::update(Processor* root)
{
    // Read before the walk: a change while it runs leaves the index one generation behind.
    const auto generation = Processor::getTreeGeneration();

    if (built && root == builtRoot && generation == builtGeneration)
        return;

    order.clear();
    entries.clear();
    rememberedTag = -1;

    // A product's tree has about a hundred modules: one block from the start, not a doubling series.
    if (order.capacity() == 0)
        order.reserve(128);

    // Depth first with an explicit path: a module, then each of its children's subtrees in order.
    std::vector<std::pair<Processor*, int>> path;
    path.reserve(16);
    Processor* next = root;

    for (;;)
    {
        if (auto* p = std::exchange(next, nullptr))
        {
            order.push_back({ p, nullptr, 0 });
            path.emplace_back(p, 0);
        }

        if (path.empty())
            break;

        auto& top = path.back();

        if (top.second < top.first->getNumChildProcessors())
        {
            const int childIndex = top.second++;
            auto* unmade = top.first->getUnmadeChildren();

            // Listed by its id, without making it (an unmade chain has no children).
            if (unmade != nullptr && unmade->getUnmadeId(childIndex) != nullptr)
                order.push_back({ nullptr, top.first, childIndex });
            else
                next = top.first->getChildProcessor(childIndex);
        }
        else
            path.pop_back();
    }

    entries.reserve(order.size());

    for (size_t i = 0; i < order.size(); ++i)
        entries.push_back({ getId(order[i]).hash(), (int) i });

    // By hash, and the modules of one hash in the tree's order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
    });

    builtRoot = root;
    builtGeneration = generation;
    built = true;
    ++numBuilds;
}
} // namespace mivo
