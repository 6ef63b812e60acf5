#pragma once

#include "ui/widgets/MouseCallbackComponent.h"

namespace mivo
{
/** An image of the given size with a one-pixel frame and the text "Missing": what a widget
    shows in place of a picture it could not load. */
juce::Image createMissingImagePlaceholder(int width, int height);

/** A widget that draws one picture with an opacity, a vertical strip offset into the picture
    and a scale; its popup menu and mouse callbacks are the base's. */
class ImageComponentWithMouseCallback : public MouseCallbackComponent
{
public:
    static constexpr double minimumScale = 0.1;

    ImageComponentWithMouseCallback();

    /** Each setter repaints only when the value changes (an image when its pixel data does). */
    void setImage(const juce::Image& newImage);
    const juce::Image& getImage() const noexcept { return image; }

    /** Stored as given; painting clamps it to 0..1. */
    void setAlpha(float newAlpha);
    float getImageAlpha() const noexcept { return alpha; }

    /** The first row of the picture that is shown. */
    void setOffset(int newOffset);
    int getOffset() const noexcept { return offset; }

    /** Scales below the minimum draw at the minimum. */
    void setScale(double newScale);
    double getScale() const noexcept { return scale; }

    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
    float alpha = 1.0f;
    int offset = 0;
    double scale = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageComponentWithMouseCallback)
};
} // namespace mivo
