#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace juce
{
class Component;
}

namespace mivo
{
class ComponentWithPreferredSize;

/** Makers of the live bodies that debug views show below a value: each looks at a value and
    makes a body for it or declines with null. The engine objects only list their makers here;
    the bodies themselves are components of the interface library. */
struct PreferredSizeBodyFactory
{
    using Creator = std::function<ComponentWithPreferredSize*(juce::Component* root, const juce::var& value)>;

    void registerFunction(Creator c) { creators.push_back(std::move(c)); }

    /** The body of the first creator that takes the value, or null. The caller owns it. */
    ComponentWithPreferredSize* create(juce::Component* root, const juce::var& value) const
    {
        for (const auto& c : creators)
            if (auto* body = c(root, value))
                return body;

        return nullptr;
    }

    int getNumCreators() const noexcept { return (int) creators.size(); }

private:
    std::vector<Creator> creators;
};
} // namespace mivo
