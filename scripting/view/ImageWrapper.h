#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"
// Up into the interface layer: the wrapper listens to its widget's gestures.
#include "ui/widgets/MouseCallbackComponent.h"

namespace mivo
{
class ImageComponentWithMouseCallback;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script image: draws the component's pool picture (blended as its mode
    says) with its opacity, offset and scale, and the "Missing" placeholder without one. Its
    widget shows the popup menu; a script image has no mouse callback, so the gestures end here. */
class ImageWrapper : public ScriptCreatedComponentWrapper,
                     public MouseCallbackComponent::Listener
{
public:
    ImageWrapper(ScriptContentComponent& content, int index);
    ~ImageWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;

    ImageComponentWithMouseCallback* getImageWidget() const;

    void mouseCallback(const juce::var&) override {}
    void fileDropCallback(const juce::var&) override {}

private:
    void updateImage();
    void updateCallbacks();
};
} // namespace mivo::ScriptCreatedComponentWrappers
