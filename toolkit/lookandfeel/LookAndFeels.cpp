/*
 * Draws tick boxes from two small images, painted in code once and then shared through JUCE's
 * image cache. Each look fetches both on construction and holds them, so painting a button only
 * scales and blends a finished image.
 */
#include "toolkit/lookandfeel/LookAndFeels.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Cache keys of the two images: the cache shares them between all instances.
constexpr juce::int64 tickedHash = 0x6d69766f5469636bLL;
constexpr juce::int64 untickedHash = 0x6d69766f426f7820LL;

juce::Image drawTickImage(bool withTick)
{
    constexpr auto size = (float) BlackTextButtonLookAndFeel::tickImageSize;
    // Cleared to transparent, so the button's background shows through around the lines.
    juce::Image image(juce::Image::ARGB, (int) size, (int) size, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    // With size 18 this is a 14 × 14 box at (2, 2); the stroke reaches 0.75 outwards, so the image
    // edge doesn't clip it.
    g.drawRoundedRectangle(2.0f, 2.0f, size - 4.0f, size - 4.0f, 2.0f, 1.5f);

    if (withTick)
    {
        juce::Path tick;
        tick.startNewSubPath(4.5f, 9.0f);
        tick.lineTo(7.5f, 12.5f);
        tick.lineTo(13.5f, 5.0f);
        g.strokePath(tick, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return image;
}

juce::Image getCachedTickImage(bool withTick)
{
    const auto hash = withTick ? tickedHash : untickedHash;
    auto image = juce::ImageCache::getFromHashCode(hash);

    // A miss happens on first use, or after the cache has dropped an image nobody held.
    if (! image.isValid())
    {
        image = drawTickImage(withTick);
        juce::ImageCache::addImageToCache(image, hash);
    }

    return image;
}
} // namespace

juce::Image BlackTextButtonLookAndFeel::getTickedImage()
{
    return getCachedTickImage(true);
}

juce::Image BlackTextButtonLookAndFeel::getUntickedImage()
{
    return getCachedTickImage(false);
}

BlackTextButtonLookAndFeel::BlackTextButtonLookAndFeel()
    : f(BuiltInTypefaces::sansBold.withHeight(14.0f)), ticked(getTickedImage()), unticked(getUntickedImage())
{
}

void BlackTextButtonLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                             bool isTicked, bool isEnabled, bool, bool)
{
    g.setOpacity(isEnabled ? 1.0f : 0.5f);
    // Keeps the image square: an area of 40 × 24 shows it at 24 × 24, with 8 free on either side.
    g.drawImage(isTicked ? ticked : unticked, juce::Rectangle<float>(x, y, w, h),
                juce::RectanglePlacement::centred);
}
} // namespace mivo
