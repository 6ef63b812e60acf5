/*
 * Views a juce::NamedValueSet as its inner juce::Array of entries, after a compile-time size check
 * and a runtime probe; callers must handle null.
 */
#include "scripting/interpreter/data/ContainerLayout.h"

#include <type_traits>

namespace mivo
{
juce::Array<juce::NamedValueSet::NamedValue>* ContainerLayout::getEntries(juce::NamedValueSet& set) noexcept
{
    using Entries = juce::Array<juce::NamedValueSet::NamedValue>;

    if constexpr (std::is_standard_layout_v<juce::NamedValueSet> && sizeof(juce::NamedValueSet) == sizeof(Entries))
    {
        // The static runs the probe on the first call only. Two entries let it check the count,
        // the order and the address of a value.
        static const bool layoutMatches = [] {
            juce::NamedValueSet probe;
            probe.set("a", 1);
            probe.set("b", 2);
            auto& entries = *reinterpret_cast<Entries*>(&probe);
            return entries.size() == 2 && entries.getReference(1).name == juce::Identifier("b")
                   && &entries.getReference(1).value == probe.getVarPointer("b");
        }();

        return layoutMatches ? reinterpret_cast<Entries*>(&set) : nullptr;
    }
    else
    {
        return nullptr;
    }
}
} // namespace mivo
