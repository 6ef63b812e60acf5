/*
 * Shows a section of an image, such as one frame of a vertical strip, scaled to the component's
 * size. The setters store a value and request a repaint only when it differs, and paint works out
 * the source rows and the transform afresh each time.
 */
#include "ui/widgets/ImageComponentWithMouseCallback.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
juce::Image createMissingImagePlaceholder(int width, int height)
{
    // Sizes of zero or less are raised to one pixel, as an image without an area would not be
    // valid.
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
    // Images compare by their shared pixel data, not by content, so setting the same image again
    // after drawing into it does not repaint.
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
    // The limit is applied before the comparison, so repeated values below the minimum cause no
    // further repaints. paint divides by the scale.
    const auto s = juce::jmax(minimumScale, newScale);

    if (scale == s)
        return;

    scale = s;
    repaint();
}

void ImageComponentWithMouseCallback::paint(juce::Graphics& g)
{
    if (! image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The image's full width spans the component's width times the scale; from the offset row
    // down, as many rows as the component's aspect ratio asks for fill its height (one frame of
    // a vertical strip, whatever the strip's resolution).
    const auto shownWidth = (double) getWidth() * scale;
    // An image 200 wide in a component of 100 by 50 at scale 1 shows 100 rows, so an offset of 100
    // selects the second frame.
    const int rows = (int) ((double) image.getWidth() * (double) getHeight() / shownWidth);
    const juce::Rectangle<int> source(0, offset, image.getWidth(), rows);
    const auto clipped = source.getIntersection(image.getBounds());

    if (rows <= 0 || clipped.isEmpty())
        return;

    const auto kx = (float) (shownWidth / (double) image.getWidth());
    const auto ky = (float) getHeight() / (float) rows;

    g.setOpacity(juce::jlimit(0.0f, 1.0f, alpha));
    // A negative offset leaves a gap at the top: with the numbers above, -20 clips 20 rows and
    // moves the image down by 20 * 0.5 = 10 pixels.
    g.drawImageTransformed(image.getClippedImage(clipped),
                           juce::AffineTransform::scale(kx, ky).translated(0.0f, (float) (clipped.getY() - offset) * ky));
}
} // namespace mivo
