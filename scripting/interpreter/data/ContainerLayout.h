#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace mivo
{
/** Reads what JUCE 7's containers keep but do not tell: the entries of a juce::NamedValueSet and
    the room of a juce::Array. Each layout is checked once against the container's own answers;
    where it differs, the functions say they cannot tell. */
namespace ContainerLayout
{
/** The entries of the set, whose one member is the juce::Array of them: appending to it directly
    spares set() its search of every existing name. Null where the layout differs. */
juce::Array<juce::NamedValueSet::NamedValue>* getEntries(juce::NamedValueSet& set) noexcept;

/** How many elements the array holds before it moves them into a new block; -1 where the layout
    differs. An Array's one member keeps the block, the room and the size, in that order. */
template <typename ElementType>
int getRoom(const juce::Array<ElementType>& array) noexcept
{
    struct Storage
    {
        ElementType* elements;
        int numAllocated;
        int numUsed;
    };

    if constexpr (sizeof(juce::Array<ElementType>) != sizeof(Storage))
    {
        return -1;
    }
    else
    {
        const auto read = [](const juce::Array<ElementType>& a) {
            Storage storage;
            std::memcpy(static_cast<void*>(&storage), static_cast<const void*>(&a), sizeof(storage));
            return storage;
        };

        static const bool layoutMatches = [&read] {
            juce::Array<ElementType> probe;
            probe.ensureStorageAllocated(3);
            probe.add(ElementType());
            probe.add(ElementType());
            const auto s = read(probe);
            return s.elements == probe.getRawDataPointer() && s.numUsed == 2 && s.numAllocated >= 3;
        }();

        return layoutMatches ? read(array).numAllocated : -1;
    }
}
} // namespace ContainerLayout
} // namespace mivo
