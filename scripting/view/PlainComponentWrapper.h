#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a component type that has no widget of its own yet: an empty, transparent
    widget that still follows the component's position, visibility, enablement and parent, so
    that the wrappers stay in the content's order and child widgets have their parent. */
class PlainComponentWrapper : public ScriptCreatedComponentWrapper
{
public:
    PlainComponentWrapper(ScriptContentComponent& content, int index);

    using ScriptCreatedComponentWrapper::updateComponent;
    void updateComponent() override;
};
} // namespace mivo::ScriptCreatedComponentWrappers
