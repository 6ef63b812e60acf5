#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class ImageComponentWithMouseCallback;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script image: draws the component's pool picture (blended as its mode
    says) with its opacity, offset and scale, and the "Missing" placeholder without one. */
class ImageWrapper : public ScriptCreatedComponentWrapper
{
public:
    ImageWrapper(ScriptContentComponent& content, int index);

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;

    ImageComponentWithMouseCallback* getImageWidget() const;

private:
    void updateImage();
    void updateCallbacks();
};
} // namespace mivo::ScriptCreatedComponentWrappers
