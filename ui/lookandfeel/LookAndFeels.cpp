/*
 * Draws buttons and tick boxes in translucent white. The two tick images are drawn once, kept in
 * JUCE's image cache and held by each instance, so painting only copies them.
 */
#include "ui/lookandfeel/LookAndFeels.h"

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
    // The box runs from 2 to 16 in the 18-pixel image, leaving room for the stroke; the tick's
    // points lie inside it.
    constexpr auto size = (float) BlackTextButtonLookAndFeel::tickImageSize;
    juce::Image image(juce::Image::ARGB, (int) size, (int) size, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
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

    // A cache miss gives an invalid image. The cache may also drop images nobody uses, so this can
    // draw them again later.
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

void BlackTextButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isMouseOverButton, bool isButtonDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    if (button.getToggleState())
    {
        g.setColour(textColour);
        // jmax keeps the size from going negative: a button 1 pixel wide would give -1.
        g.drawRoundedRectangle(1.0f, 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f), 4.0f, 1.0f);
    }

    auto alpha = 0.1f;

    // Disabled gives 0.1, enabled 0.2, hovered or pressed 0.3, and both together 0.4. The gradient
    // starts 0.1 higher at the top, so it reaches 0.5 at most.
    if (button.isEnabled())
        alpha = (isButtonDown ? 0.3f : 0.2f) + (isMouseOverButton ? 0.1f : 0.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(alpha + 0.1f), 0.0f, 0.0f,
                                           juce::Colours::white.withAlpha(alpha), 0.0f, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
}

void BlackTextButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(f);
    g.setColour(button.isEnabled() ? textColour : textColour.withMultipliedAlpha(0.5f));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void BlackTextButtonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto& image = button.getToggleState() ? ticked : unticked;

    // The image covers x 0 to 18 and y 3 to 21; the text starts at x 24, clear of it, and ends 2
    // pixels before the right edge.
    if (image.isValid())
        g.drawImageAt(image, 0, 3);

    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setColour(textColour);
    g.setFont(f);
    g.drawFittedText(button.getButtonText(), 24, 4, w - 26, h - 8, juce::Justification::centredLeft, 10);

    if (w > 0)
    {
        // 0x33 is 51 of 255, a fifth of full opacity. The cast picks the 8-bit overload of
        // withAlpha(); the other one takes a float from 0 to 1.
        g.setColour(textColour.withAlpha((juce::uint8) 0x33));
        g.fillRect(0, h - 1, w, 1);
    }
}

void BlackTextButtonLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                             bool isTicked, bool isEnabled, bool, bool)
{
    // The opacity also applies to images, so it dims the box of a disabled button.
    g.setOpacity(isEnabled ? 1.0f : 0.5f);
    g.drawImage(isTicked ? ticked : unticked, juce::Rectangle<float>(x, y, w, h),
                juce::RectanglePlacement::centred);
}
} // namespace mivo
