/*
 * Paints the parts of a preset browser as plain JUCE vector drawing. Each call takes its state as
 * arguments and reads the public colours and font without changing them, so a new look needs only
 * new values and a repaint. Icons are paths in arbitrary units that get scaled into place where
 * they are drawn. Outlines, tags, selected rows and buttons are tinted with highlightColour at
 * different alphas, so replacing that one colour restyles them together.
 */
#include "ui/widgets/PresetBrowserLookAndFeelMethods.h"

#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
namespace
{
// Builds a lens centred on (7, 7) with a handle to its lower right. The two ellipses have radii 7
// and 4.5, which gives a ring 2.5 units thick.
juce::Path makeMagnifyingGlass()
{
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 14.0f, 14.0f);
    p.addEllipse(2.5f, 2.5f, 9.0f, 9.0f);
    // Even-odd filling leaves the inner ellipse open; with non-zero winding the lens would be a
    // solid disc.
    p.setUsingNonZeroWinding(false);

    juce::Path handle;
    handle.addRoundedRectangle(-1.5f, 0.0f, 3.0f, 8.0f, 1.0f);
    // The handle is turned first and moved second, so it pivots about its own top edge. It starts
    // at (12, 12), about 7.07 units from the lens centre and so just outside the rim of radius 7,
    // where even-odd filling cannot cut a hole into an overlap.
    handle.applyTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::pi * 0.25f).translated(12.0f, 12.0f));
    p.addPath(handle);
    return p;
}

juce::Path makeStar()
{
    juce::Path p;
    p.addStar({ 0.0f, 0.0f }, 5, 4.0f, 10.0f, 0.0f);
    return p;
}

// A plus sign centred on the origin and turned by 45 degrees; the centring keeps it in place while
// it turns.
juce::Path makeCross()
{
    juce::Path p;
    p.addRectangle(-1.0f, -6.0f, 2.0f, 12.0f);
    p.addRectangle(-6.0f, -1.0f, 12.0f, 2.0f);
    p.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi * 0.25f));
    return p;
}
} // namespace

juce::Path PresetBrowserLookAndFeelMethods::createPresetBrowserIcons(const juce::String& id)
{
    if (id == "searchIcon")
    {
        auto p = makeMagnifyingGlass();
        // The half turn puts the handle at the upper left and makes the coordinates negative, so
        // callers have to fit the path into a target area before filling it.
        p.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi));
        return p;
    }

    if (id == "favorite_on")
        return makeStar();

    if (id == "favorite_off")
    {
        juce::Path outline;
        // The stroked star becomes a fillable outline, so both favourite icons can be drawn with
        // the same fillPath call.
        juce::PathStrokeType(1.5f).createStrokedPath(outline, makeStar());
        return outline;
    }

    return {};
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground(juce::Graphics& g, juce::Component* browser)
{
    // The default background colour is fully transparent, so nothing is painted until the owner
    // sets one.
    if (backgroundColour.getAlpha() == 0)
        return;

    // The gradient spans the whole browser rather than the clip, so a partial repaint matches the
    // pixels around it. Without a browser the bottom of the clip has to stand in.
    const auto height = browser != nullptr ? (float) browser->getHeight() : (float) g.getClipBounds().getBottom();
    g.setGradientFill(juce::ColourGradient(withBrightnessTimes(backgroundColour, 1.2f), 0.0f, 0.0f, backgroundColour,
                                           0.0f, height, false));
    g.fillRect(g.getClipBounds());
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground(juce::Graphics& g, int,
                                                                        juce::Rectangle<int> listArea,
                                                                        const juce::String& emptyText)
{
    // The cast picks the byte overload of withAlpha, where 0x1a is 26 of 255, about 10 percent;
    // the other overload expects a float from 0 to 1.
    g.setColour(highlightColour.withAlpha((juce::uint8) 0x1a));
    g.drawRoundedRectangle(listArea.toFloat(), 2.0f, 2.0f);

    if (emptyText.isNotEmpty())
    {
        g.setFont(font);
        g.setColour(textColour.withAlpha((juce::uint8) 0x4c));
        g.drawText(emptyText, 0, 0, listArea.getWidth(), listArea.getHeight(), juce::Justification::centred, true);
    }
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserTag(juce::Graphics& g, bool blinking, bool active,
                                                           bool selected, const juce::String& name,
                                                           juce::Rectangle<int> position)
{
    // The one-pixel inset leaves room for the outer half of the two-pixel outline of a selected
    // tag.
    const auto r = position.toFloat().reduced(1.0f);
    // The two flags add up: 0.1 when idle, 0.3 blinking, 0.4 active and 0.6 for both. Selection
    // does not change the fill, only the text and the outline.
    g.setColour(highlightColour.withAlpha((active ? 0.4f : 0.1f) + (blinking ? 0.2f : 0.0f)));
    g.fillRoundedRectangle(r, 2.0f);
    g.drawRoundedRectangle(r, 2.0f, 1.0f);

    // A misspelt tag name of older presets is shown corrected; the stored name stays.
    const auto shown = name == "Agressive" ? juce::String("Aggressive") : name;
    const auto text = juce::Colours::white.withAlpha(selected ? 0.9f : 0.6f);
    g.setFont(font.withHeight(14.0f));
    g.setColour(text);
    g.drawText(shown, r, juce::Justification::centred, true);

    // Still uses the text colour set above, so the outline is white at 0.9 alpha.
    if (selected)
        g.drawRoundedRectangle(r, 2.0f, 2.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog(juce::Graphics& g, juce::Rectangle<int> area,
                                                              juce::Rectangle<int> labelArea,
                                                              const juce::String& title, const juce::String& text)
{
    // Dims everything inside the clip first; the box, the label band and the texts then go on top
    // in that order.
    g.setColour(modalBackgroundColour);
    g.fillRect(g.getClipBounds());

    g.setColour(juce::Colour(0xfa212121));
    g.fillRoundedRectangle(area.expanded(40).toFloat(), 2.0f);

    if (!labelArea.isEmpty())
    {
        g.setColour(juce::Colour(0x228e8e8e));
        g.fillRect(labelArea);
    }

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    g.setFont(font.withHeight(18.0f));
    // The title hangs from the label area, not from the text area: with labelArea at y 200 it
    // occupies y 120 to 150. The y of labelArea therefore counts even when its size is empty and
    // no band is drawn.
    g.drawText(title, area.getX(), labelArea.getY() - 80, area.getWidth(), 30, juce::Justification::centredTop, true);
    g.setFont(font);
    g.drawText(text, area, juce::Justification::centredTop, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem(juce::Graphics& g, int columnIndex, int,
                                                                const juce::String& itemName,
                                                                juce::Rectangle<int> position, bool rowIsSelected,
                                                                bool deleteMode, bool hover)
{
    // Hover only strengthens the gradient of a selected row, from 0.3 and 0.2 alpha to 0.4 and
    // 0.3.
    const auto h = hover ? 0.1f : 0.0f;

    if (rowIsSelected)
    {
        g.setGradientFill(juce::ColourGradient(highlightColour.withAlpha(h + 0.3f), 0.0f, 0.0f,
                                               highlightColour.withAlpha(h + 0.2f), 0.0f,
                                               (float) position.getHeight(), false));
        g.fillRect(position);
    }

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xe6));

    if (deleteMode)
    {
        const auto side = juce::jmin(position.getWidth(), position.getHeight());
        // Cutting the square off also narrows position, which keeps the name clear of the cross. A
        // 200 by 24 row gives a 24-pixel square, an 18-pixel cross area and 176 pixels for the
        // rest, so the name gets 156 instead of 180.
        const auto square = position.removeFromRight(side).reduced(3).toFloat();
        auto cross = makeCross();
        g.fillPath(cross, cross.getTransformToScaleToFit(square, true));
    }

    g.setColour(textColour);
    g.setFont(font.withHeight(16.0f));
    const auto x = columnIndex == 2 ? 36 : 10;
    g.drawText(itemName, x, 0, juce::jmax(0, position.getWidth() - 20), position.getHeight(),
               juce::Justification::centredLeft, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar(juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour(highlightColour);
    g.drawRoundedRectangle(area.toFloat().reduced(1.0f), 2.0f, 1.0f);

    // The call is virtual, so a subclass that supplies its own search icon changes the bar too.
    // The icon sits in a fixed 18-pixel square that does not follow the area.
    auto icon = createPresetBrowserIcons("searchIcon");
    g.fillPath(icon, icon.getTransformToScaleToFit(6.0f, 5.0f, 18.0f, 18.0f, true));
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonBackground(juce::Graphics& g, juce::Button& button)
{
    if (!button.getToggleState())
        return;

    g.setColour(highlightColour.withAlpha((juce::uint8) 0x1a));
    // The limits keep the size from going negative on buttons narrower than 6 or lower than 2
    // pixels.
    g.fillRoundedRectangle(3.0f, 1.0f, (float) juce::jmax(0, button.getWidth() - 6),
                           (float) juce::jmax(0, button.getHeight() - 2), 2.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonText(juce::Graphics& g, juce::TextButton& button,
                                                                  bool isMouseOver, bool isButtonDown)
{
    g.setColour(highlightColour.withAlpha(isMouseOver || button.getToggleState() ? 1.0f : 0.7f));
    g.setFont(font);
    g.drawText(button.getButtonText(), 0, isButtonDown ? 1 : 0, button.getWidth(), button.getHeight(),
               juce::Justification::centred, true);

    if (isMouseOver)
    {
        // Uses the same rectangle and tint as the toggled background, so the two layers add up
        // when a toggled button is hovered.
        g.setColour(highlightColour.withAlpha((juce::uint8) 0x1a));
        g.fillRoundedRectangle(3.0f, 1.0f, (float) juce::jmax(0, button.getWidth() - 6),
                               (float) juce::jmax(0, button.getHeight() - 2), 2.0f);
    }
}
} // namespace mivo
