/*
 * Creates, sizes and paints the GIF placeholder. The element makes its player on the first request
 * and returns the same one afterwards.
 */
#include "markdown/elements/MarkdownImageWithPlayer.h"

namespace mivo
{
MarkdownParser::ImageWithPlayer::~ImageWithPlayer() = default;

juce::Component* MarkdownParser::ImageWithPlayer::createComponent(int)
{
    // Other images leave the pointer null, and the caller gets no component for them.
    if (isGif && gifPlayer == nullptr)
        gifPlayer = std::make_unique<GifPlayer>(*this);

    if (gifPlayer == nullptr)
        return nullptr;

    // The position is kept and the size follows the image: 320 x 200 gives 320 x 250, and 30 x 20
    // gives 50 x 70.
    if (img.isValid())
        gifPlayer->setBounds(gifPlayer->getX(), gifPlayer->getY(), img.getWidth() <= 50 ? 50 : img.getWidth(),
                             juce::jmax(img.getHeight() + 50, 50));
    else
        gifPlayer->setBounds(gifPlayer->getX(), gifPlayer->getY(), 50, 50);

    // The element keeps ownership; the caller must not delete it.
    return gifPlayer.get();
}

void MarkdownParser::ImageWithPlayer::GifPlayer::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(0xff808080).withAlpha((juce::uint8) 0x80));
    // Negative in a component under 100 pixels: a width of 50 gives x = -25, so the circle's sides
    // are cut off.
    const int x = (w - 100) / 2, y = (h - 100) / 2;
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x80));
    g.fillEllipse((float) x, (float) y, 100.0f, 100.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x80));
    juce::Path triangle;
    triangle.addTriangle(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    triangle.applyTransform(triangle.getTransformToScaleToFit(juce::Rectangle<float>((float) x + 30.0f, (float) y + 25.0f, 50.0f, 50.0f), true));
    g.fillPath(triangle);
}

void MarkdownParser::ImageWithPlayer::GifPlayer::mouseDown(const juce::MouseEvent&)
{
    // Null when no such viewport is among the parents; the click then just resets the cursor.
    if (auto* viewport = findParentComponentOfClass<ViewportWithScrollCallback>())
        viewport->addScrollListener(this);

    setMouseCursor(juce::MouseCursor::NormalCursor);
}
} // namespace mivo
