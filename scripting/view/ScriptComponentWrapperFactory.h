#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

#include <functional>
#include <memory>

namespace mivo
{
/** Where the wrapper of each script component type is made: a table from the component's type
    name ("ScriptSlider", "ScriptPanel"...) to a creator. Each wrapper type registers itself from
    its own source file with a static Registration; a type without a creator gets the plain
    wrapper, which places, shows and enables an empty widget.
*/
class ScriptComponentWrapperFactory
{
public:
    using Creator = std::function<std::unique_ptr<ScriptCreatedComponentWrapper>(ScriptContentComponent& content, int index)>;

    /** Registers (or replaces) the creator of a component type. */
    static void registerWrapperType(const juce::Identifier& componentType, Creator creator);
    static bool isRegistered(const juce::Identifier& componentType);

    /** The wrapper of the content's component at the index: the type's own or the plain one. */
    static std::unique_ptr<ScriptCreatedComponentWrapper> createWrapper(ScriptContentComponent& content, int index);

    /** Registers a wrapper class W, constructed as W (content, index), when it is initialised. */
    template <class W>
    struct Registration
    {
        explicit Registration(const juce::Identifier& componentType)
        {
            registerWrapperType(componentType, [](ScriptContentComponent& c, int i) -> std::unique_ptr<ScriptCreatedComponentWrapper> {
                return std::make_unique<W>(c, i);
            });
        }
    };
};
} // namespace mivo
