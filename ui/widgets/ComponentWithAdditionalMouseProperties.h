#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A component that adds its own properties to the mouse event objects scripts receive for
    gestures inside it (a preset browser names the column and row under the mouse). The nearest
    such component, from the event's component up through its parents, is asked. */
class ComponentWithAdditionalMouseProperties
{
public:
    virtual ~ComponentWithAdditionalMouseProperties() = default;

    virtual void attachAdditionalMouseProperties(const juce::MouseEvent& e, juce::var& eventObject) = 0;
};
} // namespace mivo
