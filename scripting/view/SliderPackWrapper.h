#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"
// Up into the interface layer: the wrapper shows the engine's slider pack editor.
#include "ui/widgets/SliderPack.h"

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script slider pack: the slider pack editor over the component's data, with
    range, colours, flash, overlay and mouse-up callback from the component's properties. */
class SliderPackWrapper : public ScriptCreatedComponentWrapper
{
public:
    SliderPackWrapper(ScriptContentComponent& content, int index);
    ~SliderPackWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override { updateColours(); }
    void updateValue(const juce::var& newValue) override;

    SliderPack* getPack() const { return dynamic_cast<SliderPack*>(getComponent()); }

private:
    void updateRange();
    void updateColours();
};
} // namespace mivo::ScriptCreatedComponentWrappers
