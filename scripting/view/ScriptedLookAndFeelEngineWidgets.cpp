/*
 * Lets script functions paint the preset browser, number tags, alert icons and the MIDI drop area,
 * and supply the browser's icons. Most methods look for a registered function, describe the item
 * in a HookProperties object and call draw, falling back to the built-in drawing if that returns
 * false. The dialog, the number tag and the alert icon only test that a look and feel object
 * exists and let the call find the function. Browser colours come from the style object's own
 * fields, because most browser methods get no component to ask.
 */
#include "scripting/graphics/PathObject.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ScriptedLookAndFeelProperties.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;
using Ids = ComponentColourIds;

namespace
{
// Reads the fields that Laf inherits, which is why the callers pass *this. The colours therefore
// apply to the whole browser and work without a widget.
HookProperties& browserColours(HookProperties& p, const PresetBrowserLookAndFeelMethods& m)
{
    return p.colour("bgColour", m.backgroundColour)
        .colour("itemColour", m.highlightColour)
        .colour("itemColour2", m.modalBackgroundColour)
        .colour("textColour", m.textColour);
}
} // namespace

// Calls the method on a fresh default object, so a script's createPresetBrowserIcons is not
// consulted here. The icon is fitted into an 18 by 18 box at 6, 5 with its proportions kept: a 36
// by 18 shape becomes 18 by 9 and, being centred, starts at y 9.5.
juce::Path Laf::getSearchIcon()
{
    auto icon = PresetBrowserLookAndFeelMethods().createPresetBrowserIcons("searchIcon");
    icon.applyTransform(icon.getTransformToScaleToFit(6.0f, 5.0f, 18.0f, 18.0f, true));
    return icon;
}

juce::Path Laf::createPresetBrowserIcons(const juce::String& id)
{
    if (isHookRegistered("createPresetBrowserIcons"))
    {
        // The function gets the id itself, and answers with a path or anything else.
        const auto result = getLookAndFeelObject()->callValueFunction("createPresetBrowserIcons", id);

        // Any answer that is not a path object falls through to the built-in icon, so a script can
        // replace some ids and ignore the rest.
        if (auto* po = PathObject::fromVar(result))
            return po->path;
    }

    return PresetBrowserLookAndFeelMethods::createPresetBrowserIcons(id);
}

void Laf::drawPresetBrowserBackground(juce::Graphics& g, juce::Component* browser)
{
    if (isHookRegistered("drawPresetBrowserBackground"))
    {
        HookProperties p;
        // A null browser gives an empty area here, and draw accepts a null widget too.
        p.area("area", browser != nullptr ? browser->getLocalBounds() : juce::Rectangle<int>());
        browserColours(p, *this);

        if (draw(g, "drawPresetBrowserBackground", p.obj.get(), browser))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground(g, browser);
}

void Laf::drawPresetBrowserColumnBackground(juce::Graphics& g, int columnIndex, juce::Rectangle<int> listArea,
                                            const juce::String& emptyText)
{
    if (isHookRegistered("drawPresetBrowserColumnBackground"))
    {
        HookProperties p;
        p.area("area", listArea).set("columnIndex", columnIndex).set("text", emptyText);
        browserColours(p, *this);

        // With no component at hand, null makes draw run the function without a render target.
        if (draw(g, "drawPresetBrowserColumnBackground", p.obj.get(), nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground(g, columnIndex, listArea, emptyText);
}

void Laf::drawPresetBrowserListItem(juce::Graphics& g, int columnIndex, int rowIndex, const juce::String& itemName,
                                    juce::Rectangle<int> position, bool rowIsSelected, bool deleteMode, bool hover)
{
    if (isHookRegistered("drawPresetBrowserListItem"))
    {
        HookProperties p;
        p.area("area", position)
            .set("columnIndex", columnIndex)
            .set("rowIndex", rowIndex)
            .set("text", itemName)
            .set("selected", rowIsSelected)
            .set("hover", hover);
        browserColours(p, *this);

        if (draw(g, "drawPresetBrowserListItem", p.obj.get(), nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem(g, columnIndex, rowIndex, itemName, position,
                                                               rowIsSelected, deleteMode, hover);
}

void Laf::drawPresetBrowserSearchBar(juce::Graphics& g, juce::Rectangle<int> area)
{
    if (isHookRegistered("drawPresetBrowserSearchBar"))
    {
        HookProperties p;
        p.area("area", area);
        // The search icon is added after the colours, so a function can paint the bar without
        // building the shape itself.
        browserColours(p, *this).set("icon", makePathObject(getSearchIcon()));

        if (draw(g, "drawPresetBrowserSearchBar", p.obj.get(), nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar(g, area);
}

void Laf::drawPresetBrowserDialog(juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> labelArea,
                                  const juce::String& title, const juce::String& text)
{
    // Built whenever an object exists; the function lookup is left to the call.
    if (getLookAndFeelObject() != nullptr)
    {
        HookProperties p;
        p.area("area", area).area("labelArea", labelArea).set("title", title).set("text", text);
        browserColours(p, *this);

        if (draw(g, "drawPresetBrowserDialog", p.obj.get(), nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog(g, area, labelArea, title, text);
}

void Laf::drawPresetBrowserTag(juce::Graphics& g, bool blinking, bool value, bool selected, const juce::String& text,
                               juce::Rectangle<int> area)
{
    if (isHookRegistered("drawPresetBrowserTag"))
    {
        HookProperties p;
        p.area("area", area).set("text", text).set("blinking", blinking).set("value", value).set("selected", selected);
        browserColours(p, *this);

        if (draw(g, "drawPresetBrowserTag", p.obj.get(), nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserTag(g, blinking, value, selected, text, area);
}

void Laf::drawNumberTag(juce::Graphics& g, juce::Colour& colour, juce::Rectangle<int> area, int offset, int size,
                        int number)
{
    // A number of -1 skips the script and goes straight to the built-in drawing. Otherwise the
    // script gets a zero-based index: tag 1 arrives as macroIndex 0.
    if (getLookAndFeelObject() != nullptr && number != -1)
    {
        HookProperties p;
        p.area("area", area).set("macroIndex", number - 1);

        if (draw(g, "drawNumberTag", p.obj.get(), nullptr))
            return;
    }

    NumberTag::LookAndFeelMethods::drawNumberTag(g, colour, area, offset, size, number);
}

juce::Image Laf::createIcon(int type)
{
    // The default comes first: the function draws into an image of its size.
    auto icon = MessageWithIcon::LookAndFeelMethods::createIcon(type);

    if (getLookAndFeelObject() == nullptr)
        return icon;

    HookProperties p;
    p.set("type", MessageWithIcon::getTypeName(type)).area("area", icon.getBounds());

    // The size is raised to at least 1 by 1, since an image can't be created with no width or
    // height. The image is cleared first, so what the function leaves unpainted stays transparent.
    juce::Image drawn(juce::Image::ARGB, juce::jmax(1, icon.getWidth()), juce::jmax(1, icon.getHeight()), true);
    bool handled = false;

    {
        // The inner scope ends the Graphics before the image is handed on, so that drawing is
        // finished by then.
        juce::Graphics g(drawn);
        handled = draw(g, "drawAlertWindowIcon", p.obj.get(), nullptr);
    }

    if (!handled)
        return icon;

    // A function that sets "type" to -1 asks for no icon.
    if ((int) p.obj->getProperty("type") == -1)
        return {};

    return icon.isValid() ? drawn : juce::Image();
}

void Laf::drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                          MidiFileDragAndDropper& dropper)
{
    if (isHookRegistered("drawMidiDropper"))
    {
        HookProperties p;
        // The dropper's flags are read at paint time, so a change of state shows up only with the
        // next repaint.
        p.area("area", area)
            .set("hover", dropper.hover)
            .set("active", dropper.active)
            .set("externalDrag", dropper.externalDrag)
            .colour("bgColour", &dropper, Ids::componentBackgroundColourId)
            .colour("itemColour", &dropper, Ids::componentOutlineColourId)
            .colour("textColour", &dropper, Ids::componentTextColourId)
            .set("text", text);

        if (draw(g, "drawMidiDropper", p.obj.get(), &dropper))
            return;
    }

    MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper(g, area, text, dropper);
}
} // namespace mivo::ScriptingObjects
