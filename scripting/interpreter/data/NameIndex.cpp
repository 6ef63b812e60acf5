/*
 * A hash table with linear probing, in which set() grows the slots before they pass half full, so
 * that a free slot ends every probe.
 */
#include "scripting/interpreter/data/NameIndex.h"

namespace mivo
{
namespace
{
// A power of two, as mask() needs; doubling keeps it one (64, 128, 256).
constexpr size_t minSlots = 64;
} // namespace

void NameIndex::set(const juce::Identifier& name, int position)
{
    // Kept at most half full so that probe runs stay short.
    if (2 * (numUsed + 1) > slots.size())
        grow();

    const auto* key = keyOf(name);

    for (auto i = firstSlot(key);; i = (i + 1) & mask())
    {
        auto& slot = slots[i];

        if (slot.key == nullptr)
        {
            slot.key = key;
            ++numUsed;
        }

        if (slot.key == key)
        {
            slot.position = position;
            return;
        }
    }
}

void NameIndex::clear() noexcept
{
    for (auto& slot : slots)
        slot = Slot();

    numUsed = 0;
}

void NameIndex::grow()
{
    std::vector<Slot> old(juce::jmax(minSlots, slots.size() * 2));
    old.swap(slots);

    for (const auto& s : old)
    {
        if (s.key == nullptr)
            continue;

        auto i = firstSlot(s.key);

        // Keys needn't be compared here: the old table held each one once.
        while (slots[i].key != nullptr)
            i = (i + 1) & mask();

        slots[i] = s;
    }
}
} // namespace mivo
