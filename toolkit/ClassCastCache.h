#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <typeinfo>

namespace mivo
{
/** dynamic_cast<T*> from Base*, remembered per class: objects of one class seen through one base
    subobject are all a T or all not, with the T part at the same distance. The module tree's walks
    by type and the scripts' hot call and property paths cast the same few classes (modules,
    chains, the content, components, module handles) again and again, most of the tree's casts
    fail, and a cast through many bases walks the class hierarchy every time.

    Several threads cast at once (one syntax tree runs on several), so each entry is one word, written whole,
    holding only such a fact ("this class through this base is a T, this far off" or "is no T");
    a thread reading an entry another one replaces sees either fact, both true. Classes whose
    offsets do not fit in an entry are cast every time.
*/
template <typename T, typename Base>
class ClassCastCache
{
public:
    static T* cast(Base* object)
    {
        if (object == nullptr)
            return nullptr;

        const auto type = reinterpret_cast<std::uintptr_t>(&typeid(*object));
        const auto place = reinterpret_cast<std::intptr_t>(object);
        const auto offset = place - reinterpret_cast<std::intptr_t>(dynamic_cast<const volatile void*>(object));

        if ((type >> typeBits) != 0 || offset < 0 || offset >= (offsetSlots << alignmentBits) || (offset & alignmentMask) != 0)
            return dynamic_cast<T*>(object);

        const auto key = static_cast<juce::uint64>(type) | (static_cast<juce::uint64>(offset >> alignmentBits) << typeBits);
        auto& entry = table()[slotOf(key)];
        const auto known = entry.load(std::memory_order_relaxed);

        if ((known & keyMask) == key)
        {
            const auto distance = static_cast<std::intptr_t>(known >> distanceShift);
            return distance == noT ? nullptr : reinterpret_cast<T*>(place + (distance - distanceBias) * alignment);
        }

        auto* result = dynamic_cast<T*>(object);
        const auto delta = result != nullptr ? reinterpret_cast<std::intptr_t>(result) - place : 0;

        if (result == nullptr)
            entry.store(key | (static_cast<juce::uint64>(noT) << distanceShift), std::memory_order_relaxed);
        else if ((delta & alignmentMask) == 0 && delta > -maxDistance && delta < maxDistance)
            entry.store(key | (static_cast<juce::uint64>(delta / alignment + distanceBias) << distanceShift), std::memory_order_relaxed);

        return result;
    }

private:
    static constexpr int typeBits = 48, offsetBits = 8, alignmentBits = 3;
    static constexpr int distanceShift = typeBits + offsetBits;
    // Distances may be negative: they are scaled by multiplying and dividing, never by shifting.
    static constexpr std::intptr_t alignment = 1 << alignmentBits;
    static constexpr std::intptr_t offsetSlots = 1 << offsetBits, alignmentMask = alignment - 1;
    static constexpr juce::uint64 keyMask = (juce::uint64(1) << distanceShift) - 1;

    // The distance in 8-byte steps, biased to stay positive; 0 says "no T".
    static constexpr std::intptr_t noT = 0, distanceBias = 128, maxDistance = 127 << alignmentBits;

    static constexpr int numSlots = 64;

    static std::atomic<juce::uint64>* table() noexcept
    {
        static std::atomic<juce::uint64> entries[numSlots] {};
        return entries;
    }

    static int slotOf(juce::uint64 key) noexcept
    {
        const auto mixed = key * 0x9E3779B97F4A7C15ULL;
        return static_cast<int>(mixed >> 58) & (numSlots - 1);
    }
};

/** The cast with the class remembered; see ClassCastCache. */
template <typename T, typename Base>
T* castRemembered(Base* object)
{
    return ClassCastCache<T, Base>::cast(object);
}
} // namespace mivo
