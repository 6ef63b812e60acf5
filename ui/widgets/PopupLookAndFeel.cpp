/*
 * Draws popup menus, combo boxes, menu bars, tooltips and alert windows for JUCE, and opens menus
 * through one static entry point. JUCE calls the look-and-feel methods as it lays out and paints,
 * so sizes chosen in one method must suit another: item measuring and item drawing share the
 * factor 1.3, and the combo box text area leaves room for the arrows. Colours come from the
 * component or its look-and-feel where set, otherwise from a fallback passed in by the caller. The
 * menu presenter is one pointer for the whole process, so replacing it affects every later call of
 * showAtComponent.
 */
#include "ui/widgets/PopupLookAndFeel.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
namespace
{
// Relies on the order of the DeviceType values: whatever is numbered above Desktop counts as
// mobile.
bool isMobileDevice()
{
    return currentDeviceType.load() > (int) DeviceType::Desktop;
}

juce::Colour alphaTimes(juce::Colour c, float k)
{
    // The cap comes before the cast to eight bits, where a factor above 1 could otherwise wrap:
    // alpha 200 times 1.5 is 300 and becomes 255.
    return c.withAlpha((juce::uint8) juce::jmin(255, juce::roundToInt(c.getAlpha() * k)));
}

// Asks just the component itself. A colour set in its look-and-feel is ignored here, unlike in
// findColourOr, so the caller's fallback wins over look-and-feel defaults.
juce::Colour ownOrDefault(const juce::Component& c, int id, juce::Colour fallback)
{
    return c.isColourSpecified(id) ? c.findColour(id) : fallback;
}

using Ids = ComponentColourIds;

// Null means that JUCE shows the menus itself. The pointer is not owned: nothing here deletes the
// presenter.
PopupLookAndFeel::MenuPresenter* installedMenuPresenter = nullptr;
} // namespace

void PopupLookAndFeel::showAtComponent(juce::PopupMenu& menu, juce::Component* target, bool alignToTarget,
                                       std::function<void(int)> onResult)
{
    const auto options = getOptionsForMenuAt(target, alignToTarget);

    // An empty function would throw when called, so a presenter may call the callback without
    // checking it.
    if (!onResult)
        onResult = [](int) {};

    // An installed presenter replaces JUCE's menu window completely and takes over the duty of
    // reporting the result.
    if (installedMenuPresenter != nullptr)
    {
        installedMenuPresenter->showMenu(menu, options, std::move(onResult));
        return;
    }

    // A dismissed menu, or one whose target went away, reports 0.
    menu.showMenuAsync(options, std::move(onResult));
}

juce::PopupMenu::Options PopupLookAndFeel::getOptionsForMenuAt(juce::Component* target, bool alignToTarget)
{
    // The order matters: withTargetComponent also sets the target area to the component's bounds,
    // and withMousePosition then replaces that area with the mouse position. The component stays
    // the target in both cases.
    const auto options = juce::PopupMenu::Options().withTargetComponent(target);
    return alignToTarget ? options : options.withMousePosition();
}

PopupLookAndFeel::MenuPresenter* PopupLookAndFeel::setMenuPresenter(MenuPresenter* presenter)
{
    // Hands back the previous presenter, so a caller can install its own for a while and restore
    // the old one afterwards. Passing null returns to JUCE's menus.
    return std::exchange(installedMenuPresenter, presenter);
}

juce::Colour findColourOr(const juce::Component& c, int colourId, juce::Colour fallback)
{
    // The check comes first because JUCE's findColour answers black, with an assertion in debug
    // builds, for an id that is set neither in the component nor in the look-and-feel.
    if (c.isColourSpecified(colourId) || c.getLookAndFeel().isColourSpecified(colourId))
        return c.findColour(colourId);

    return fallback;
}

// Scales the brightness in HSB space and keeps hue, saturation and alpha. Grey 0x33 has brightness
// 0.2, so a factor of 1.1 gives 0.22; the cap at 1 holds bright colours in range, and black stays
// black for every factor.
juce::Colour withBrightnessTimes(juce::Colour c, float k)
{
    float h, s, b;
    c.getHSB(h, s, b);
    return juce::Colour::fromHSV(h, s, juce::jmin(1.0f, b * k), c.getFloatAlpha());
}

PopupLookAndFeel::PopupLookAndFeel() : comboBoxFont(BuiltInTypefaces::sansBold.withHeight(14.0f))
{
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff333333));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xffaaaaaa));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xffaaaaaa));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff333333));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(0xffaaaaaa));

    // Widgets without engine colours of their own find the defaults here.
    setColour(Ids::componentBackgroundColourId, juce::Colour(0x00000000));
    setColour(Ids::componentFillTopColourId, juce::Colour(0x66333333));
    setColour(Ids::componentFillBottomColourId, juce::Colour(0xfb111111));
    setColour(Ids::componentOutlineColourId, juce::Colour(0x4cffffff));
    setColour(Ids::componentTextColourId, juce::Colour(0xffffffff));
}

// Paints a box with a vertical gradient and a one-pixel outline. Without a component the three
// built-in colours are used; with one, each colour can be replaced separately through
// findColourOr.
void PopupLookAndFeel::drawShadedBox(juce::Graphics& g, int x, int y, int width, int height,
                                     const juce::Component* c, bool isDown)
{
    auto top = juce::Colour(0x66333333);
    auto bottom = juce::Colour(0xfb111111);
    auto outline = juce::Colour(0x4cffffff);

    if (c != nullptr)
    {
        top = findColourOr(*c, Ids::componentFillTopColourId, top);
        bottom = findColourOr(*c, Ids::componentFillBottomColourId, bottom);
        outline = findColourOr(*c, Ids::componentOutlineColourId, outline);
    }

    // The gradient runs from y = 8 to 32 pixels below the height, so the box shows just part of
    // it. With y = 0 and height 28 it ends at 60, and the lower edge is at 20 / 52, about 38
    // percent of the way. A pressed box brightens both ends.
    g.setGradientFill(juce::ColourGradient(withBrightnessTimes(top, isDown ? 1.6f : 1.1f), 64.0f, 8.0f,
                                           isDown ? withBrightnessTimes(bottom, 1.9f) : bottom, 64.0f,
                                           (float) height + 32.0f, false));
    g.fillRect(x, y, width, height);

    // An empty box gets no outline.
    if (width >= 1 && height >= 1)
    {
        g.setColour(outline);
        g.drawRect(x, y, width, height, 1);
    }
}

void PopupLookAndFeel::drawRaisedBar(juce::Graphics& g, juce::Rectangle<int> area)
{
    // Nearly transparent white fades to nearly transparent black, so whatever was painted before
    // shows through. The bar therefore has to be drawn after its background.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x06ffffff), 0.0f, (float) area.getY(), juce::Colour(0x10000000),
                                           0.0f, (float) area.getBottom(), false));
    g.fillRect(area);

    if (area.getWidth() > 0)
    {
        g.setColour(juce::Colour(0x10ffffff));
        g.fillRect(area.getX(), area.getY(), area.getWidth(), 1);
        g.setColour(juce::Colour(0x58000000));
        // getBottom lies just past the last row, so the dark line goes one pixel higher to stay
        // inside the area.
        g.fillRect(area.getX(), area.getBottom() - 1, area.getWidth(), 1);
    }
}

// Shared by the label and the prompt of an empty box, so both sit in the same place. The width
// leaves 5 pixels on the left and 20 on the right, where drawComboBox puts its arrows. Low boxes
// use smaller margins: height 20 leaves 10 pixels for text, height 19 leaves 15.
juce::Rectangle<int> PopupLookAndFeel::getComboBoxTextArea(int width, int height)
{
    return height >= 20 ? juce::Rectangle<int>(5, 5, width - 25, height - 10)
                        : juce::Rectangle<int>(5, 2, width - 25, height - 4);
}

void PopupLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto bg = findColour(juce::PopupMenu::backgroundColourId);
    g.setGradientFill(juce::ColourGradient(withBrightnessTimes(bg, 1.1f), 0.0f, 0.0f, withBrightnessTimes(bg, 0.9f),
                                           0.0f, (float) height, false));
    g.fillRect(0, 0, width, height);
    g.setColour(juce::Colour(0xff555555));
    g.drawRect(0, 0, width, height, 1);
    g.setColour(findColour(juce::PopupMenu::textColourId));
}

// Works from left to right and cuts each used part off r: first the icon slot, then the submenu
// arrow, and the text gets what is left. The current colour is set once near the top and used by
// icon path, tick, arrow and texts alike.
void PopupLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        const auto h = area.getHeight();
        // A separator of height 10 gets its single line at offset 10 / 2 - 1 = 4.
        const auto offset = juce::jmin(h, h / 2 - 1);
        g.setColour(juce::Colour(0x55999999));
        g.fillRect(area.getX(), area.getY() + offset, area.getWidth(), juce::jmin(h - offset, 1));
        return;
    }

    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);

    if (isHighlighted)
    {
        const auto hl = findColour(juce::PopupMenu::highlightedBackgroundColourId);
        g.setGradientFill(juce::ColourGradient(withBrightnessTimes(hl, 1.4f), 0.0f, 0.0f, withBrightnessTimes(hl, 1.1f),
                                               0.0f, (float) r.getHeight(), false));
        g.fillRect(r);
        // The highlight colour takes precedence over a colour given for the item, so the text
        // stays readable on the highlighted background.
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour);
    }

    if (!isActive)
        g.setOpacity(0.3f);

    auto font = getPopupMenuFont();
    // Counterpart of the factor 1.3 in getIdealPopupMenuItemSize. A row of 18 pixels allows a font
    // height of about 13.8, so the 14 point font is shrunk slightly.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);

    g.setFont(font);

    const auto iconWidth = juce::jmin(r.getWidth(), r.getHeight() * 5 / 4);
    // The slot is cut off even without icon or tick, which keeps the texts of all items aligned. A
    // row of 18 gives r a height of 16 and the slot a width of 20; after reduced(3) the icon has
    // 14 by 10 pixels.
    const auto iconArea = r.removeFromLeft(iconWidth).reduced(3).toFloat();

    if (icon != nullptr)
    {
        // A path icon is filled with the current colour, so it follows highlighting and the
        // dimming of inactive items. Other drawables keep their own colours and are drawn at full
        // opacity.
        if (auto* dp = dynamic_cast<const juce::DrawablePath*>(icon))
        {
            // A copy, so that scaling it leaves the path of the item's drawable unchanged.
            auto p = dp->getPath();
            p.applyTransform(p.getTransformToScaleToFit(iconArea, true));
            g.fillPath(p);
        }
        else
        {
            // Such icons are shrunk to fit but not enlarged, while a path is scaled in both
            // directions.
            icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                             1.0f);
        }
    }
    else if (isTicked)
    {
        auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        // Removing the strip from r keeps the item's text from running under the arrow.
        const auto strip = r.removeFromRight((int) arrowH);
        const auto x = (float) strip.getX();
        const auto y = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle(x, y - arrowH * 0.5f, x, y + arrowH * 0.5f, x + arrowH * 0.6f, y);
        g.fillPath(arrow);
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        // Three quarters of the item's font, after any shrinking: 14 becomes 10.5.
        f2.setHeight(juce::jlimit(0.1f, 10000.0f, f2.getHeight() * 0.75f));
        f2.setHorizontalScale(0.95f);
        g.setFont(f2);
        g.drawText(shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}

void PopupLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    g.setFont(getPopupMenuFont());
    g.setColour(juce::Colours::white);
    // The text gets the upper 80 percent of the row and sits at the bottom of that part; in a row
    // of 20 it ends at 16, leaving a gap above the first item.
    g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                     (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1, 0.0f);
}

juce::Font PopupLookAndFeel::getPopupMenuFont()
{
    // The size depends on the typeface: Oxygen is set to 24 on mobile devices and 16 elsewhere,
    // while another typeface keeps the height stored in comboBoxFont.
    if (comboBoxFont.getTypefaceName() == "Oxygen")
        return comboBoxFont.withHeight(isMobileDevice() ? 24.0f : 16.0f);

    return comboBoxFont;
}

void PopupLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardHeight,
                                                 int& idealWidth, int& idealHeight)
{
    // Comes before the separator test, so on mobile devices a separator is as high as an ordinary
    // item.
    if (isMobileDevice())
    {
        idealHeight = 28;
        idealWidth = (int) std::ceil(getPopupMenuFont().getStringWidthFloat(text)) + 50;
        return;
    }

    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardHeight > 0 ? standardHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardHeight < 1)
        standardHeight = juce::roundToInt(font.getHeight() * 1.3f);
    else if (font.getHeight() > (float) standardHeight / 1.3f)
        font.setHeight((float) standardHeight / 1.3f);

    idealHeight = juce::jmax(standardHeight, 18);
    // Twice the row height is added for the icon slot and the margins. A text 60.3 pixels wide in
    // a row of 18 asks for 61 + 36 = 97.
    idealWidth = (int) std::ceil(font.getStringWidthFloat(text)) + 2 * idealHeight;
}

void PopupLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    const juce::Colour edge(0xff282828);
    const auto topRow = juce::jmin(height, 1);
    // Counting the top row first keeps the rows from overlapping: a bar of height 1 has a top row
    // and no bottom row, and the gradient between them never gets a negative height.
    const auto bottomRow = juce::jmin(height - topRow, 1);

    g.setColour(edge);
    g.fillRect(0, 0, width, topRow);
    g.fillRect(0, height - bottomRow, width, bottomRow);

    g.setGradientFill(juce::ColourGradient(edge, 0.0f, 0.0f, juce::Colour(0xff232323), 0.0f, (float) height, false));
    g.fillRect(0, topRow, width, height - topRow - bottomRow);

    g.setColour(juce::Colour(0xff959595));
    // The line is centred on the lower edge, so half of its thickness falls inside the bar.
    g.drawLine(0.0f, (float) height, (float) width, (float) height);
}

void PopupLookAndFeel::drawMenuBarItem(juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                       bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    // Tested first, so a disabled bar shows no highlight even under the mouse or with a menu open.
    if (!menuBar.isEnabled())
    {
        g.setColour(menuBar.findColour(juce::PopupMenu::textColourId));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        const auto hl = findColour(juce::PopupMenu::highlightedBackgroundColourId);
        g.setGradientFill(juce::ColourGradient(withBrightnessTimes(hl, 1.4f), 0.0f, 0.0f, withBrightnessTimes(hl, 1.1f),
                                               0.0f, (float) height, false));
        g.fillRect(0, 0, width, height);
        g.setColour(juce::Colour(0xff444444));
    }
    else
    {
        g.setColour(juce::Colour(0xffbdbdbd));
    }

    g.setFont(getPopupMenuFont());
    g.drawFittedText(itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

juce::Component* PopupLookAndFeel::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    const auto type = currentDeviceType.load();

    // With a parent, JUCE adds the menu as a child component instead of opening a desktop window.
    // For the two AUv3 types the target's top-level component becomes that parent, unless the
    // options already name one. Without a target the answer stays null.
    if ((type == (int) DeviceType::iPadAUv3 || type == (int) DeviceType::iPhoneAUv3)
        && options.getParentComponent() == nullptr && options.getTargetComponent() != nullptr)
        return options.getTargetComponent()->getTopLevelComponent();

    return options.getParentComponent();
}

void PopupLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto textColour = findColourOr(box, Ids::componentTextColourId, juce::Colours::white);
    // Stores the resolved colour in the box, where JUCE's own combo box code looks it up.
    // setColour notifies the component just when the value changes, so repeating it on each paint
    // starts no chain of repaints.
    box.setColour(juce::ComboBox::textColourId, textColour);

    drawShadedBox(g, 0, 0, width, height - 2, &box, isButtonDown);

    juce::Path arrows;
    // The coordinates matter only relative to each other, since the pair is scaled into a square
    // of 12 pixels. The shape is 20 wide and 25 high, so it is drawn 9.6 by 12: one triangle
    // pointing down, the other up.
    arrows.addTriangle(260.0f, 387.36f, 280.0f, 387.36f, 270.0f, 397.36f);
    arrows.addTriangle(260.0f, 382.36f, 280.0f, 382.36f, 270.0f, 372.36f);
    arrows.applyTransform(arrows.getTransformToScaleToFit(
        juce::Rectangle<float>((float) width - 20.0f, (float) (height - 12) * 0.5f, 12.0f, 12.0f), true));

    g.setColour(textColour);
    g.fillPath(arrows);
}

void PopupLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(getComboBoxTextArea(box.getWidth(), box.getHeight()));
    label.setFont(getComboBoxFont(box));
}

// Lets a box choose where its menu opens through the property "popupAlignment". JUCE's options are
// kept for a missing or different value; otherwise their target area is moved by one box width,
// one box height or both.
juce::PopupMenu::Options PopupLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V3::getOptionsForComboBoxPopupMenu(box, label);
    const auto alignment = box.getProperties()["popupAlignment"].toString();

    if (alignment != "top" && alignment != "topRight" && alignment != "bottomRight")
        return options;

    float scale = 1.0f;

    // The target area is in screen coordinates but the box size is local, so the transforms of the
    // box and its parents must be multiplied in. The square root of the determinant is the scale
    // of one axis: doubling both axes gives 4 and thus 2, and a box of 100 by 28 moves the area by
    // 200 and 56.
    for (auto* c = static_cast<juce::Component*>(&box); c != nullptr; c = c->getParentComponent())
        scale *= std::sqrt(std::abs(c->getTransform().getDeterminant()));

    auto area = options.getTargetScreenArea().toFloat();
    const auto w = (float) box.getWidth() * scale;
    const auto h = (float) box.getHeight() * scale;

    if (alignment == "topRight")
        area = area.translated(w, -h);
    else if (alignment == "bottomRight")
        area = area.translated(w, 0.0f);
    else
        area = area.translated(0.0f, -h);

    return options.withTargetScreenArea(area.toNearestInt());
}

void PopupLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // Half the alpha of the normal text colour sets the prompt apart from a real selection.
    g.setColour(alphaTimes(findColourOr(box, Ids::componentTextColourId, juce::Colours::white), 0.5f));
    g.setFont(comboBoxFont);
    g.drawFittedText(box.getTextWhenNothingSelected(), getComboBoxTextArea(box.getWidth(), box.getHeight()),
                     label.getJustificationType(), 1);
}

void PopupLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(juce::Colour(0xff444444));
    g.setColour(juce::Colour(0xccffffff));
    g.drawRect(0, 0, width, height, 1);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(text, 0, 0, width, height, juce::Justification::centred, true);
}

juce::Rectangle<int> PopupLookAndFeel::getPropertyComponentContentPosition(juce::PropertyComponent& component)
{
    const auto w = component.getWidth();
    const auto h = component.getHeight();
    // The label takes a third of the width, at most 200. The content ends h + 2 pixels before the
    // right edge: at 300 by 30 it starts at 100 and is 168 wide, leaving 32 free.
    const auto t = juce::jmin(w / 3, 200);
    return { t, 1, w - h - t - 2, h - 3 };
}

//==============================================================================

AlertWindowLookAndFeel::AlertWindowLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff252525));
    setColour(juce::PopupMenu::textColourId, brightColour);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, brightColour);
    setColour(juce::PopupMenu::highlightedTextColourId, darkColour);
    setColour(juce::PopupMenu::headerTextColourId, darkColour);
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0x8090ffb1));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff90ffb1));
}

// Ignores the colour JUCE passes in and starts from the button's own colour or brightColour. Focus
// is shown through saturation, so a pure grey looks the same with and without it.
void AlertWindowLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool isMouseOverButton, bool isButtonDown)
{
    auto c = ownOrDefault(button, Ids::componentBackgroundColourId, brightColour);
    c = c.withSaturation(juce::jmin(1.0f, c.getSaturation() * (button.hasKeyboardFocus(true) ? 1.3f : 0.9f)));
    c = alphaTimes(c, button.isEnabled() ? 0.9f : 0.5f);

    // Pressed is tested before hovered, since the mouse is normally over a button that is being
    // pressed.
    if (isButtonDown)
        c = c.overlaidWith(c.contrasting().withAlpha(0.2f));
    else if (isMouseOverButton)
        c = c.overlaidWith(c.contrasting().withAlpha(0.1f));

    g.setColour(c);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f);
}

juce::Font AlertWindowLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return getAlertWindowFont();
}

void AlertWindowLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    g.setColour(alphaTimes(ownOrDefault(button, Ids::componentTextColourId, darkColour),
                           button.isEnabled() ? 1.0f : 0.5f));

    const auto yIndent = juce::jmin(4, juce::roundToInt((float) button.getHeight() * 0.3f));
    const auto corner = juce::jmin(button.getWidth(), button.getHeight()) / 2;
    const auto fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    // Side margins shrink where the button touches a neighbour. At 100 by 28 with font height 14
    // the limit is 8: a free side gives min(8, 2 + 14 / 2) = 8, a connected one 2 + 14 / 4 = 5 in
    // whole numbers.
    const auto left = juce::jmin(fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const auto right = juce::jmin(fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));

    g.drawFittedText(button.getButtonText(), left, yIndent, button.getWidth() - left - right,
                     button.getHeight() - 2 * yIndent, juce::Justification::centred, 2);
}

void AlertWindowLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                          const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto h = (float) alert.getHeight();
    g.setGradientFill(juce::ColourGradient(withBrightnessTimes(darkColour, 1.4f), 0.0f, 0.0f, darkColour, 0.0f, h, false));
    g.fillRect(g.getClipBounds());

    g.setColour(juce::Colour(0x1affffff));
    g.fillRect(0, 0, alert.getWidth(), 37);

    for (int i = 0; i < textLayout.getNumLines(); ++i)
        if (textLayout.getLine(i).runs.size() > 0)
            textLayout.getLine(i).runs.getUnchecked(0)->colour = brightColour;

    textLayout.draw(g, textArea.toFloat());

    g.setColour(brightColour);
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight(), 1);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowTitleFont()
{
    return BuiltInTypefaces::sansBold.withHeight(isMobileDevice() ? 24.0f : 17.0f);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowMessageFont()
{
    return BuiltInTypefaces::sansBold.withHeight(14.0f);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowFont()
{
    return BuiltInTypefaces::sansBold.withHeight(14.0f);
}

void AlertWindowLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

juce::Font AlertWindowLookAndFeel::getPopupMenuFont()
{
    return BuiltInTypefaces::sansBold.withHeight(14.0f);
}

juce::Font AlertWindowLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return BuiltInTypefaces::sansRegular.withHeight(13.0f);
}

void AlertWindowLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                             double progress, const juce::String& textToShow)
{
    g.fillAll(darkColour);

    // Progress outside this range, such as JUCE's negative value for unknown progress or a
    // finished 1.0, shows the plain background with the text, if there is one.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour(brightColour);
        g.drawRect(0, 0, width, height, 1);
        g.setGradientFill(juce::ColourGradient(brightColour, 0.0f, 0.0f, brightColour.withAlpha((juce::uint8) 0x99), 0.0f,
                                               (float) height, false));
        // The fill keeps 2 pixels clear on each side: at width 204 and progress 0.5 it is 100
        // pixels wide.
        g.fillRect(2, 2, (int) ((width - 4) * progress), height - 4);
    }

    if (textToShow.isNotEmpty())
    {
        // The text can lie across the filled and the empty part, so its colour is chosen to
        // contrast with both.
        g.setColour(juce::Colour::contrasting(brightColour, darkColour));
        g.setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
} // namespace mivo
