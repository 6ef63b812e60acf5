#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mivo
{
/** Positions by pooled name, for a set that holds thousands of names (the root's variables).
    One flat table probed from the name's text address: a lookup touches one or two cache
    lines, where a node-based map misses once for the bucket and again for the node.
    Not thread-safe; the owner serialises access as it does for the set itself.
*/
class NameIndex
{
public:
    /** The position stored for the name, or -1. */
    int find(const juce::Identifier& name) const noexcept
    {
        if (slots.empty())
            return -1;

        const auto* key = keyOf(name);

        for (auto i = firstSlot(key);; i = (i + 1) & mask())
        {
            const auto& slot = slots[i];

            if (slot.key == key)
                return slot.position;

            if (slot.key == nullptr)
                return -1;
        }
    }

    /** Stores the name's position, replacing the one it had. */
    void set(const juce::Identifier& name, int position);

    void clear() noexcept;

private:
    struct Slot
    {
        const void* key = nullptr;
        int position = -1;
    };

    // Pooled names are unique by text, so the text's address names them.
    static const void* keyOf(const juce::Identifier& name) noexcept { return name.getCharPointer().getAddress(); }

    size_t mask() const noexcept { return slots.size() - 1; }

    size_t firstSlot(const void* key) const noexcept
    {
        const auto bits = static_cast<juce::uint64>(reinterpret_cast<std::uintptr_t>(key)) * 0x9e3779b97f4a7c15ull;
        return static_cast<size_t>(bits >> 32) & mask();
    }

    void grow();

    std::vector<Slot> slots;
    size_t numUsed = 0;
};
} // namespace mivo
