#pragma once

#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Broadcasters and async calls hold a component through its safe pointer, which clears itself
    when the component is deleted. */
template <typename T>
struct ComponentWeakPointer
{
    using type = juce::Component::SafePointer<T>;
};
} // namespace mivo
