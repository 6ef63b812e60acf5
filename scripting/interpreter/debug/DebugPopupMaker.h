#pragma once

#include <functional>

namespace juce
{
class Component;
}

namespace mivo
{
/** Makes the debugger's popup for one type of script object. Popups are components, so the
    interface library registers each maker; without one (headless) no popup opens.
*/
template <class ObjectType, class... Args>
class DebugPopupMaker
{
public:
    using Function = std::function<juce::Component*(ObjectType& object, Args... args)>;

    /** Installs the maker (the interface library's static registration does). */
    static void set(Function f) { function() = std::move(f); }

    /** The registered maker's popup, or null without one. */
    static juce::Component* make(ObjectType& object, Args... args)
    {
        auto& f = function();
        return f ? f(object, args...) : nullptr;
    }

private:
    static Function& function()
    {
        static Function f;
        return f;
    }
};
} // namespace mivo
