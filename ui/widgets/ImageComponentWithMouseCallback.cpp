#include "ui/widgets/ImageComponentWithMouseCallback.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
juce::Image createMissingImagePlaceholder(int width, int height)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, width), juce::jmax(1, height), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff808080));
    g.setColour(juce::Colours::black);
    g.drawRect(image.getBounds(), 1);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText("Missing", image.getBounds(), juce::Justification::centred, true);
    return image;
}

ImageComponentWithMouseCallback::ImageComponentWithMouseCallback()
{
    setOpaque(false);
}

void ImageComponentWithMouseCallback::setImage(const juce::Image& newImage)
{
    if (image == newImage)
        return;

    image = newImage;
    repaint();
}

void ImageComponentWithMouseCallback::setAlpha(float newAlpha)
{
    if (alpha == newAlpha)
        return;

    alpha = newAlpha;
    repaint();
}

void ImageComponentWithMouseCallback::setOffset(int newOffset)
{
    if (offset == newOffset)
        return;

    offset = newOffset;
    repaint();
}

void ImageComponentWithMouseCallback::setScale(double newScale)
{
    const auto s = juce::jmax(minimumScale, newScale);

    if (scale == s)
        return;

    scale = s;
    repaint();
}

void ImageComponentWithMouseCallback::paint(juce::Graphics& g)
{
    if (! image.isValid())
        return;

    // The window of the picture that the widget's area shows at this scale, from the offset row.
    const auto s = (float) scale;
    const juce::Rectangle<int> source(0, offset, (int) std::ceil((float) getWidth() / s),
                                      (int) std::ceil((float) getHeight() / s));
    const auto clipped = source.getIntersection(image.getBounds());

    if (clipped.isEmpty())
        return;

    g.setOpacity(juce::jlimit(0.0f, 1.0f, alpha));
    g.drawImage(image, 0, 0, juce::roundToInt((float) clipped.getWidth() * s), juce::roundToInt((float) clipped.getHeight() * s),
                clipped.getX(), clipped.getY(), clipped.getWidth(), clipped.getHeight());
}
} // namespace mivo
