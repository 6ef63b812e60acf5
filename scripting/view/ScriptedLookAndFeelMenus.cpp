/*
 * Lets script functions take over popup menus, alert windows, combo boxes, dialog buttons and
 * scrollbars. A drawing hook first asks isHookRegistered, so no properties are built without a
 * function, then packs the widget's state into a HookProperties object and passes it to draw; when
 * draw returns false, control falls through to the default drawing. Two hooks want a value instead
 * of a drawing: they use callValueFunction and check the type of the answer before using it. Combo
 * box labels and button texts have no function of their own, they are suppressed as soon as the
 * function for the whole widget is registered.
 */
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ScriptedLookAndFeelProperties.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;
using Ids = ComponentColourIds;

namespace
{
// Chooses between the two default button styles below. Only the nearest enclosing floating tile
// counts, so a button inside a tile of another type is not matched even if a preset browser tile
// lies further out. Without an enclosing tile the type is empty and the answer is false.
bool isInPresetBrowser(const juce::Component& c)
{
    return Laf::getParentTileType(&c) == "PresetBrowser";
}

// Finds the text a scripted box has to show, since its label is hidden. The current text wins;
// when that is empty, a box with three items yields its nothing-selected text and a box with no
// items its no-choices text.
juce::String comboBoxText(const juce::ComboBox& box)
{
    const auto text = box.getText();

    if (text.isNotEmpty())
        return text;

    return box.getNumItems() > 0 ? box.getTextWhenNothingSelected() : box.getTextWhenNoChoicesAvailable();
}
} // namespace

void Laf::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    if (isHookRegistered("drawPopupMenuBackground"))
    {
        // p holds a counted reference to the property object and must outlive the call to draw,
        // which receives only the raw pointer.
        HookProperties p;
        p.set("width", width).set("height", height);

        // This hook is given no component, so there is no widget to pass on.
        if (draw(g, "drawPopupMenuBackground", p.obj.get(), nullptr))
            return;
    }

    GlobalMivoLookAndFeel::drawPopupMenuBackground(g, width, height);
}

// The function gets neither the shortcut text nor the text colour; these two reach only the
// default drawing.
void Laf::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour)
{
    if (isHookRegistered("drawPopupMenuItem"))
    {
        HookProperties p;
        p.area("area", area)
            .set("isSeparator", isSeparator)
            .set("isSectionHeader", false)
            .set("isActive", isActive)
            .set("isHighlighted", isHighlighted)
            .set("isTicked", isTicked)
            .set("hasSubMenu", hasSubMenu)
            .set("text", text);

        // Only a vector path can be handed to a script. A null icon or another kind of drawable
        // fails the cast, and the key is then set to an undefined value, so the function can test
        // "path" on an ordinary item without checking that the key exists.
        if (auto* dp = dynamic_cast<const juce::DrawablePath*>(icon))
            p.set("path", makePathObject(dp->getPath()));
        else
            p.set("path", juce::var());

        if (draw(g, "drawPopupMenuItem", p.obj.get(), nullptr))
            return;
    }

    GlobalMivoLookAndFeel::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                             shortcutKeyText, icon, textColour);
}

void Laf::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName)
{
    // Section headers go to the same function as ordinary items. It tells them apart by
    // "isSectionHeader", which is true only here; the other flags are fixed to false and there is
    // no "path" key.
    if (isHookRegistered("drawPopupMenuItem"))
    {
        HookProperties p;
        p.area("area", area)
            .set("isSeparator", false)
            .set("isSectionHeader", true)
            .set("isActive", false)
            .set("isHighlighted", false)
            .set("isTicked", false)
            .set("hasSubMenu", false)
            .set("text", sectionName);

        if (draw(g, "drawPopupMenuItem", p.obj.get(), nullptr))
            return;
    }

    GlobalMivoLookAndFeel::drawPopupMenuSectionHeader(g, area, sectionName);
}

// Both size references are read as well as written: what the caller put there is the fallback for
// an incomplete answer. The function can return an array of width and height or a single number
// for the height; anything else ends in the default calculation.
void Laf::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight)
{
    if (isHookRegistered("getIdealPopupMenuItemSize"))
    {
        HookProperties p;
        p.set("text", text).set("isSeparator", isSeparator).set("standardMenuHeight", standardMenuItemHeight);

        // The object can be used without a null check because isHookRegistered is true only when
        // there is one.
        const auto result = getLookAndFeelObject()->callValueFunction("getIdealPopupMenuItemSize", p.toVar());

        if (result.isArray())
        {
            // A short array keeps the proposed size for what it lacks.
            using namespace ScriptValueHelpers;
            // With an incoming size of 80 by 16, the answer [120] gives 120 by 16, and an empty
            // array leaves 80 by 16.
            idealWidth = toIntSafe(getNumberAt(result, 0, (float) idealWidth));
            idealHeight = toIntSafe(getNumberAt(result, 1, (float) idealHeight));
            return;
        }

        // A bool, a string or an undefined answer passes none of these tests and is treated as no
        // answer.
        if (result.isInt() || result.isInt64() || result.isDouble())
        {
            // A lone number sets the height only; the width stays as the caller passed it.
            idealHeight = ScriptValueHelpers::toIntSafe((double) result);
            return;
        }
    }

    GlobalMivoLookAndFeel::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

// The function is registered as "drawAlertWindow", not under this method's name. It receives the
// bounds of the whole window and its title; the text area and the laid-out text are used by the
// default alone.
void Laf::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout)
{
    if (isHookRegistered("drawAlertWindow"))
    {
        HookProperties p;
        p.area("area", alert.getLocalBounds()).set("title", alert.getName()).parentType(&alert);

        if (draw(g, "drawAlertWindow", p.obj.get(), &alert))
            return;
    }

    GlobalMivoLookAndFeel::drawAlertBox(g, alert, textArea, textLayout);
}

// Starts from the default style, offers it to the function as properties, and overwrites it with
// the returned object. Returning the default early keeps the style complete when there is no
// function or no usable answer.
MarkdownStyleData Laf::getAlertWindowMarkdownStyleData()
{
    auto style = MessageWithIcon::LookAndFeelMethods::getAlertWindowMarkdownStyleData();

    if (!isHookRegistered("getAlertWindowMarkdownStyleData"))
        return style;

    HookProperties p;
    p.colour("textColour", style.textColour)
        .colour("codeColour", style.codeColour)
        .colour("linkColour", style.linkColour)
        .colour("headlineColour", style.headlineColour)
        .set("headlineFont", style.getBoldFont().getTypefaceName())
        .set("font", style.font.getTypefaceName())
        .set("fontSize", (double) style.fontSize);

    const auto result = getLookAndFeelObject()->callValueFunction("getAlertWindowMarkdownStyleData", p.toVar());

    // Arrays count as objects to juce::var: only a key-value object is a style.
    if (result.getDynamicObject() == nullptr)
        return style;

    // There is no fallback to the default style here, so a function that wants to change one
    // colour should return all four.
    auto colour = [&result](const char* key) { return juce::Colour(ContentHelpers::colourFromVar(result[key])); };
    style.textColour = colour("textColour");
    style.linkColour = colour("linkColour");
    style.codeColour = colour("codeColour");
    style.headlineColour = colour("headlineColour");

    // Taken before boldFont is replaced, so both fonts below get the height of the default
    // headline font. The returned "fontSize" goes into the style's own field and does not affect
    // this height.
    const auto height = style.getBoldFont().getHeight();
    // A font key missing from the answer becomes the name "Default". Without a main controller to
    // look the name up, it is used directly as a typeface name.
    auto fontNamed = [this, &result, height](const char* key) {
        const auto name = result.getProperty(key, "Default").toString();

        if (auto* mc = getMainController())
            return mc->getFontByName(name, height);

        return juce::Font(name, height, juce::Font::plain);
    };

    // The headline font is the style's bold font: it takes the place of the text font's bold variant.
    style.boldFont = fontNamed("headlineFont");
    style.useSpecialBoldFont = true;
    style.fontSize = ScriptValueHelpers::toFiniteFloat(result["fontSize"]);
    style.font = fontNamed("font");
    return style;
}

void Laf::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box)
{
    if (isHookRegistered("drawComboBox"))
    {
        HookProperties p;
        // "active" means an item is selected, while "enabled" also needs at least one item: an
        // enabled but empty box reports false for both. "hover" includes child components and
        // stays true while the popup is open, when the mouse may have left the box.
        p.area("area", box.getLocalBounds())
            .set("text", comboBoxText(box))
            .set("active", box.getSelectedId() != 0)
            .set("enabled", box.isEnabled() && box.getNumItems() > 0)
            .set("hover", box.isMouseOver(true) || box.isMouseButtonDown() || box.isPopupActive())
            .colour("bgColour", &box, Ids::componentOutlineColourId)
            .colour("itemColour1", &box, Ids::componentFillTopColourId)
            .colour("itemColour2", &box, Ids::componentFillBottomColourId)
            .colour("textColour", &box, Ids::componentTextColourId)
            .parentType(&box);

        if (draw(g, "drawComboBox", p.obj.get(), &box))
            return;
    }

    GlobalMivoLookAndFeel::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void Laf::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The function draws the whole box, its text included.
    if (isHookRegistered("drawComboBox"))
    {
        label.setVisible(false);
        return;
    }

    GlobalMivoLookAndFeel::positionComboBoxText(box, label);
}

// JUCE calls this after drawComboBox when the label is empty. The scripted box already received
// the placeholder through its "text" property, so drawing it here would put it on top a second
// time.
void Laf::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    if (isHookRegistered("drawComboBox"))
    {
        label.setVisible(false);
        return;
    }

    GlobalMivoLookAndFeel::drawComboBoxTextWhenNothingSelected(g, box, label);
}

// The function is registered as "drawDialogButton" and is responsible for background and text
// together.
void Laf::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown)
{
    if (isHookRegistered("drawDialogButton"))
    {
        HookProperties p;
        p.area("area", button.getLocalBounds())
            .set("text", button.getButtonText())
            .set("enabled", button.isEnabled())
            .set("over", isMouseOverButton)
            .set("down", isButtonDown)
            .set("value", button.getToggleState())
            .colour("bgColour", backgroundColour)
            .colour("textColour", textColour)
            .parentType(&button);

        if (draw(g, "drawDialogButton", p.obj.get(), &button))
            return;
    }

    // Must use the same test as drawButtonText, so that the background and the text of a button
    // come from the same style.
    if (isInPresetBrowser(button))
        drawPresetBrowserButtonBackground(g, button);
    else
        AlertWindowLookAndFeel::drawButtonBackground(g, button, backgroundColour, isMouseOverButton, isButtonDown);
}

void Laf::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown)
{
    // A registered function drew the whole button from the background hook.
    if (isHookRegistered("drawDialogButton"))
        return;

    if (isInPresetBrowser(button))
        drawPresetBrowserButtonText(g, button, isMouseOverButton, isButtonDown);
    else
        AlertWindowLookAndFeel::drawButtonText(g, button, isMouseOverButton, isButtonDown);
}

void Laf::drawScrollbar(juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown)
{
    // The three colours are those set on the scrollbar itself; one that was not set arrives as 0,
    // so the function needs a colour of its own for that case.
    if (isHookRegistered("drawScrollbar"))
    {
        const auto handle = isScrollbarVertical ? juce::Rectangle<int>(x, y + thumbStartPosition, width, thumbSize)
                                                : juce::Rectangle<int>(x + thumbStartPosition, y, thumbSize, height);
        HookProperties p;
        p.area("area", juce::Rectangle<int>(x, y, width, height))
            .area("handle", handle)
            .set("vertical", isScrollbarVertical)
            .set("over", isMouseOver)
            .set("down", isMouseDown)
            .colour("bgColour", &scrollbar, juce::ScrollBar::backgroundColourId)
            .colour("itemColour", &scrollbar, juce::ScrollBar::thumbColourId)
            .colour("itemColour2", &scrollbar, juce::ScrollBar::trackColourId)
            .parentType(&scrollbar);

        if (draw(g, "drawScrollbar", p.obj.get(), &scrollbar))
            return;
    }

    GlobalMivoLookAndFeel::drawScrollbar(g, scrollbar, x, y, width, height, isScrollbarVertical, thumbStartPosition,
                                         thumbSize, isMouseOver, isMouseDown);
}
} // namespace mivo::ScriptingObjects
