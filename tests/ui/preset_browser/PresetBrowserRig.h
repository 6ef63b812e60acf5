#pragma once

#include "presets/UserPresetIO.h"
#include "scripting/api/PresetScriptRig.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/preset_browser/PresetBrowser.h"
#include "ui/preset_browser/PresetBrowserModalWindow.h"
#include "ui/widgets/WidgetWindow.h"

namespace mivo::test
{
/** The preset rig's interface with the knob "K", a preset tree below the test's own preset
    folder, and a browser made on demand (in a window when asked). */
struct PresetBrowserRig : public PresetScriptRig
{
    PresetBrowserRig()
    {
        compile("const k = Content.addKnob(\"K\");");
        root.deleteRecursively();
        root.createDirectory();
    }

    ~PresetBrowserRig()
    {
        window = nullptr;
        browser = nullptr;
    }

    using PresetScriptRig::writePreset;

    /** A preset file with the knob's value, notes and tags below the root. */
    juce::File writePreset(const juce::String& relativePath, double knobValue, const juce::String& notes,
                           const juce::String& tags = {}) const
    {
        const auto file = root.getChildFile(relativePath + ".preset");
        file.getParentDirectory().createDirectory();
        juce::String attributes;

        if (notes.isNotEmpty())
            attributes << " Notes=\"" << notes << "\"";

        if (tags.isNotEmpty())
            attributes << " Tags=\"" << tags << "\"";

        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\"" + attributes
                                 + ">\n  <Content Processor=\"Interface\">\n    <Control type=\"ScriptSlider\" id=\"K\" value=\""
                                 + juce::String(knobValue) + "\"/>\n  </Content>\n</Preset>\n",
                             false, false, "\n");
        return file;
    }

    /** The knob value a preset file stores. */
    static double storedKnob(const juce::File& f)
    {
        auto xml = juce::parseXML(f);

        if (xml == nullptr)
            return -1.0;

        if (auto* content = xml->getChildByName("Content"))
            if (auto* control = content->getChildByAttribute("id", "K"))
                return control->getDoubleAttribute("value", -1.0);

        return -1.0;
    }

    void setKnob(double v) { ui->component("K")->setValue(v); }

    /** Loads a preset as the interface would, and lets the notifications arrive. */
    void load(const juce::File& f)
    {
        UserPresetIO::loadUserPreset(handler(), f);
        pumpMessages(50);
    }

    PresetBrowser& open(int w = 810, int h = 500)
    {
        browser = std::make_unique<PresetBrowser>(&mc, w, h);
        return *browser;
    }

    /** The browser in a real window, for clicks and keys. */
    PresetBrowser& openInWindow(int w = 810, int h = 500)
    {
        open(w, h);
        window = std::make_unique<WidgetWindow>(w, h);
        window->add(*browser, { 0, 0, w, h });
        pumpMessages(30);
        return *browser;
    }

    void click(juce::Component& c)
    {
        window->input.waitOutDoubleClick();
        window->input.click(window->input.centreOf(c));
        pumpMessages(20);
    }

    /** A click on a row of a column's list. */
    void clickRow(PresetBrowserColumn& column, int row)
    {
        auto& list = column.getListBox();
        const auto r = list.getRowPosition(row, true);
        window->input.waitOutDoubleClick();
        window->input.click(window->content.getLocalPoint(&list, r.getCentre()).toFloat());
        pumpMessages(20);
    }

    std::unique_ptr<PresetBrowser> browser;
    std::unique_ptr<WidgetWindow> window;
};
} // namespace mivo::test
