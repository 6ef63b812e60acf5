/*
 * Paints property-panel rows, section headers, buttons and bar sliders from fixed colours and four
 * stored fonts. Painting and layout share one piece of geometry: getContentPosition() splits a row
 * into name column and content, and the label painter asks for the same rectangle, so names stay
 * left of the editor. Popup menu colours are registered in the constructor and read back through
 * findColour(), so they can be changed later.
 */
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/BiPolarSliderLookAndFeel.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
MvPropertyPanelLookAndFeel::MvPropertyPanelLookAndFeel()
{
    setFontForAll(BuiltInTypefaces::sansRegular.withHeight(13.0f));

    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff333333));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xff999999));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(0xff999999));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff999999));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff333333));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0x8090ffb1));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff90ffb1));
}

// Button captions and section headers do not follow this font: their draw methods pick a bold one
// themselves.
void MvPropertyPanelLookAndFeel::setFontForAll(const juce::Font& font)
{
    comboBoxFont = font;
    textButtonFont = font;
    labelFont = font;
    popupMenuFont = font;
}

void MvPropertyPanelLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isMouseOverButton, bool isButtonDown)
{
    const auto area = button.getLocalBounds().toFloat();

    if (button.getToggleState())
    {
        g.setColour(juce::Colour(0x6690ffb1));
        g.fillRoundedRectangle(area, 2.0f);
    }

    // Hover and press each add a faint white layer.
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1a));

    // Both tests can hold at once: a pressed button under the mouse gets two layers of 26/255,
    // together about 19 % white.
    if (isMouseOverButton)
        g.fillRoundedRectangle(area, 2.0f);

    if (isButtonDown)
        g.fillRoundedRectangle(area, 2.0f);
}

void MvPropertyPanelLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.setColour(button.getToggleState() ? juce::Colours::black : juce::Colours::white);
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void MvPropertyPanelLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

void MvPropertyPanelLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int width, int height, float, float,
                                                  float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));

    // The positions passed in are ignored; the bar is worked out from the slider itself, and an
    // empty one leaves just the background.
    const auto bar = BiPolarSliderLookAndFeel::getHorizontalBar(slider, width, height);

    if (bar.getWidth() > 0.0f)
    {
        const auto thumb = slider.findColour(juce::Slider::thumbColourId);
        g.setColour(thumb.withMultipliedAlpha(slider.isEnabled() ? 0.8f : 0.4f));
        g.fillRect(bar);
    }
}

void MvPropertyPanelLookAndFeel::drawPropertyPanelSectionHeader(juce::Graphics& g, const juce::String& name,
                                                                bool isOpen, int width, int height)
{
    g.setColour(juce::Colour(0xff1b1b1b));
    g.fillRect(0, 0, width, height);
    PopupLookAndFeel::drawRaisedBar(g, { 0, 0, width, height });

    // At a height of 24 the box is 18 wide with a margin of 3, so the text starts at 2 * 3 + 18 +
    // 2 = 26 and stops 4 pixels before the right edge.
    const auto buttonSize = (float) height * 0.75f;
    const auto margin = ((float) height - buttonSize) * 0.5f;
    drawTreeviewPlusMinusBox(g, { margin, margin, buttonSize, buttonSize }, juce::Colours::black, isOpen, false);

    const auto textX = (int) (2.0f * margin + buttonSize + 2.0f);
    g.setColour(juce::Colour(0xffa2a2a2));
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void MvPropertyPanelLookAndFeel::drawPropertyComponentBackground(juce::Graphics& g, int width, int height,
                                                                 juce::PropertyComponent&)
{
    g.setColour(propertyBackgroundColour);
    // The fill covers the clip area and not just width by height, so whatever part is being
    // repainted gets the row colour.
    g.fillRect(g.getClipBounds());

    if (width > 0)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x08));
        g.fillRect(0, 0, width, 1);
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x0d));
        g.fillRect(0, height - 1, width, 1);
    }
}

void MvPropertyPanelLookAndFeel::drawPropertyComponentLabel(juce::Graphics& g, int, int,
                                                            juce::PropertyComponent& component)
{
    g.setColour(juce::Colour(0xffdddddd).withMultipliedAlpha(component.isEnabled() ? 1.0f : 0.6f));
    g.setFont(labelFont);

    const auto r = getPropertyComponentContentPosition(component);

    // The name is r.getX() - 8 pixels wide, which must stay positive: rows under 27 pixels wide
    // (26 / 3 = 8) show no name. With content at 110 the name runs from 3 to 105.
    if (r.getX() <= 8)
        return;

    g.drawFittedText(component.getName(), 3, r.getY(), r.getX() - 8, r.getHeight(),
                     juce::Justification::centredRight, 2, 0.0f);
}

juce::Rectangle<int> MvPropertyPanelLookAndFeel::getContentPosition(int width, int height) const
{
    // A row 300 wide gives a third, 100, to the name; from 330 up the column stays at the default
    // 110. The content leaves one pixel free at the top and right and two at the bottom, clear of
    // the lines drawn by the background.
    const auto x = juce::jmin(width / 3, labelWidth);
    return { x, 1, width - x - 1, height - 3 };
}

juce::Rectangle<int> MvPropertyPanelLookAndFeel::getPropertyComponentContentPosition(juce::PropertyComponent& component)
{
    return getContentPosition(component.getWidth(), component.getHeight());
}
} // namespace mivo
