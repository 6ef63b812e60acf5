#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** Visits the component and then, depth first in child order, everything below it, until f
    answers true; true when it did. Callers that must not visit the root run f on it
    themselves and walk its children. */
inline bool callRecursive(juce::Component* component, const std::function<bool(juce::Component*)>& f)
{
    if (component == nullptr)
        return false;

    if (f(component))
        return true;

    for (auto* child : component->getChildren())
        if (callRecursive(child, f))
            return true;

    return false;
}
} // namespace mivo
