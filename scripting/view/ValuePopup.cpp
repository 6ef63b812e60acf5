/*
 * Draws the floating value label of a widget and holds the style shared by the popups of one
 * content. The popup polls its owner's text on a timer, and a changed text alone resizes and
 * repaints it. The style is fetched afresh from the content component for each update and paint,
 * so a replaced style object is picked up without telling the popup. Placement is a static
 * calculation that needs no popup instance.
 */
#include "scripting/view/ValuePopup.h"

#include "controller/MainController.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <cmath>

namespace mivo
{
using ValuePopup = ScriptCreatedComponentWrapper::ValuePopup;

ValuePopup::Properties::Properties(MainController* mc, const juce::var& styleObject) : ControlledObject(mc)
{
    // The calls follow the order of the Index enum, whose values are what getPropertyValue()
    // receives; a new key belongs in both places.
    setDefaultValue("fontName", "Default");
    setDefaultValue("fontSize", 14.0);
    setDefaultValue("borderSize", 2.0);
    setDefaultValue("borderRadius", 2.0);
    setDefaultValue("margin", 3.0);
    // The cast keeps the ARGB value positive: 0xffffffff does not fit a signed 32-bit int.
    setDefaultValue("bgColour", (juce::int64) 0xffffffff);
    setDefaultValue("itemColour", (juce::int64) 0xaa222222);
    setDefaultValue("itemColour2", (juce::int64) 0xaa222222);
    setDefaultValue("textColour", (juce::int64) 0xffffffff);

    restoreFromObject(styleObject);
}

void ValuePopup::Properties::restoreFromObject(const juce::var& styleObject)
{
    // The import comes first, since the font below is resolved from the imported name and size.
    importProperties(styleObject);

    const auto name = getPropertyValue(fontName).toString();
    const auto height = getFloat(fontSize);

    // "Default" is the interface's global font at its own height: the style's size still holds.
    if (auto* mc = getMainController())
        font = mc->getFontByName(name, height).withHeight(height);
    else
        font = BuiltInTypefaces::sansBold.withHeight(height);
}

juce::Colour ValuePopup::Properties::getColour(Index i) const
{
    return juce::Colour(ContentHelpers::colourFromVar(getPropertyValue(i)));
}

ValuePopup::Properties::Metrics ValuePopup::Properties::getPopupMetrics() const
{
    return { getFloat(borderRadius), getFloat(borderSize), getFloat(margin) };
}

//==============================================================================
juce::Point<int> ValuePopup::getPositionFor(const juce::String& placement, juce::Rectangle<int> b, juce::Point<int> size,
                                            bool isBarSlider)
{
    const int pw = size.x, ph = size.y;

    // This is the plain origin (0, 0), not a mark for a hidden popup.
    if (placement == "No")
        return {};
    // The 25 is a fixed distance from the widget's top, whatever the popup's height: bounds (100,
    // 50, 80, 20) and a 40 x 20 popup give (120, 25).
    if (placement == "Above")
        return { b.getX() + b.getWidth() / 2 - pw / 2, b.getY() - 25 };
    if (placement == "Left")
        return { b.getX() - pw - 10, b.getY() + b.getHeight() / 2 - ph / 2 };
    if (placement == "Right")
        return { b.getRight() + 10, b.getY() + b.getHeight() / 2 - ph / 2 };

    // With the same bounds and popup this gives (120, 70), or (120, 80) for a bar slider.
    return { b.getX() + b.getWidth() / 2 - pw / 2, b.getBottom() + (isBarSlider ? 10 : 0) };
}

ValuePopup::ValuePopup(ScriptCreatedComponentWrapper& owner)
    : font(BuiltInTypefaces::sansBold.withHeight(14.0f)),
      parent(owner),
      shadower(juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8) 0x66), 5, {}))
{
    shadower.setOwner(this);
    // Gives the popup its size before the first timer tick; it reads the parent, which is already
    // set by the initialiser list.
    updateText();
    startTimer(refreshIntervalMs);
}

ValuePopup::~ValuePopup()
{
    stopTimer();
}

ValuePopup::Properties::Ptr ValuePopup::getStyle() const
{
    return parent.getContentComponent().getValuePopupProperties();
}

void ValuePopup::updateText()
{
    const auto text = parent.getTextForValuePopup();
    const auto style = getStyle();

    // Nothing has been stored yet, so the next tick tries again with the same text.
    if (style == nullptr)
        return;

    // The first text sizes the popup even when it is empty.
    if (hasText && text == currentText)
        return;

    hasText = true;
    currentText = text;

    const int m = (int) style->getFloat(Properties::margin);
    const auto& f = style->getFont();
    const int w = (int) std::ceil(f.getStringWidthFloat(currentText));
    const int h = (int) f.getHeight();

    // With margin 3, a text 40.2 wide and a font height of 14, w is 41 and the popup becomes 52 x
    // 20.
    setSize(w + 2 * m + 5, h + 2 * m);
    repaint();
}

void ValuePopup::paint(juce::Graphics& g)
{
    const auto style = getStyle();

    if (style == nullptr)
        return;

    const auto metrics = style->getPopupMetrics();
    const float b = metrics.borderSize, r = metrics.borderRadius;
    const auto W = (float) getWidth(), H = (float) getHeight();

    // The outline is stroked half to each side of its path, so the path is inset by half the
    // border: a 52 x 20 popup with border 2 gives (1, 1, 50, 18). The lower limit of 0 covers a
    // border wider than the popup.
    const juce::Rectangle<float> area(b / 2.0f, b / 2.0f, juce::jmax(0.0f, W - b), juce::jmax(0.0f, H - b));

    if (! area.isEmpty())
    {
        g.setGradientFill(juce::ColourGradient(style->getColour(Properties::itemColour), 0.0f, 0.0f,
                                               style->getColour(Properties::itemColour2), 0.0f, H, false));
        g.fillRoundedRectangle(area, r);

        g.setColour(style->getColour(Properties::bgColour));
        g.drawRoundedRectangle(area, r, b);
    }

    g.setFont(style->getFont());
    g.setColour(style->getColour(Properties::textColour));
    g.drawText(currentText, getLocalBounds(), juce::Justification::centred, true);
}
} // namespace mivo
