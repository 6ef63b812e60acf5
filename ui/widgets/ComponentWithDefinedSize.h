#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** An editor whose container must give it exactly the bounds it names. */
class ComponentWithDefinedSize
{
public:
    virtual ~ComponentWithDefinedSize() = default;
    virtual juce::Rectangle<int> getFixedBounds() const = 0;
};
} // namespace mivo
