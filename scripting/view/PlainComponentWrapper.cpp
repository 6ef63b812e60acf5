#include "scripting/view/PlainComponentWrapper.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
/** Shows nothing itself; its children are the widgets placed inside it. */
class EmptyWidget : public juce::Component
{
public:
    EmptyWidget() { setOpaque(false); }
};
} // namespace

PlainComponentWrapper::PlainComponentWrapper(ScriptContentComponent& content, int index)
    : ScriptCreatedComponentWrapper(content, index)
{
    setWidget(std::make_unique<EmptyWidget>());
    applyInitialState();
}

void PlainComponentWrapper::updateComponent()
{
    if (auto* sc = getScriptComponent())
        for (int i = 0; i < sc->getNumIds(); ++i)
            updateComponent(i, sc->getScriptObjectProperty(i));
}
} // namespace mivo::ScriptCreatedComponentWrappers
