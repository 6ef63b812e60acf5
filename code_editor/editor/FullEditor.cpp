/*
 * Combines a text editor with a code map, a fold map and their two buttons, and keeps the view
 * options in a JSON file. The buttons' toggle states decide which map is shown; resized() reads
 * them, so a change of state has to be followed by a layout. A stored option goes from
 * saveSetting() to the file, then through applySetting() to the components. File content and
 * single values both pass parseSettings(), which checks types and limits.
 */
#include "code_editor/editor/FullEditor.h"

#include "controller/files/FrontendHandler.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"
#include "ui/lookandfeel/KeyMappingWindow.h"
#include "toolkit/text/CheckedText.h"

namespace mcl
{
namespace ids = mivo::CodeEditorSettingIds;

juce::Path FullEditor::Factory::createPath(const juce::String& id) const
{
    juce::Path p;
    if (id == "goggles")
    {
        // two lenses and a bridge
        p.addEllipse(0.0f, 2.0f, 8.0f, 8.0f);
        p.addEllipse(12.0f, 2.0f, 8.0f, 8.0f);
        p.addRectangle(7.0f, 4.5f, 6.0f, 1.5f);
        // Even-odd filling leaves a hole where shapes overlap: the bridge runs from x = 7 to 13,
        // the lenses end at 8 and start at 12, so one unit at each side is cut out.
        p.setUsingNonZeroWinding(false);
    }
    else if (id == "toc")
    {
        // a bulleted list with an indented second level
        for (int i = 0; i < 4; ++i)
        {
            const float y = (float) i * 5.0f;
            const float x = (i == 1 || i == 2) ? 4.0f : 0.0f;
            p.addEllipse(x, y, 2.5f, 2.5f);
            // The width shrinks by the indent, so the bars all end at 20: 4 + 16 for the outer
            // rows, 8 + 12 for the indented ones.
            p.addRectangle(x + 4.0f, y + 0.5f, 16.0f - x, 1.5f);
        }
    }
    return p;
}

// The factory is declared before the buttons in the class, so it is constructed by the time they
// receive it.
FullEditor::FullEditor(TextDocument& doc, const juce::File& f)
    : editor(doc), mapButton("goggles", this, factory), foldMapButton("toc", this, factory), codeMap(doc), foldMap(doc), settingsFile(f)
{
    addAndMakeVisible(editor);
    addChildComponent(codeMap);
    addChildComponent(foldMap);
    addAndMakeVisible(mapButton);
    addAndMakeVisible(foldMapButton);
    mapButton.enableToggleMode();
    foldMapButton.enableToggleMode();
    setWantsKeyboardFocus(false);

    const auto s = parseSettings(readSettingsObject(settingsFile));
    mapWidth = s.mapWidth;
    codeMap.allowHover = s.enableHover;
    editor.showAutocompleteAutomatically = s.autoAutocomplete;
    editor.setLineBreakEnabled(s.lineBreaks);
    mapButton.setToggleStateAndUpdateIcon(s.enableMap, true);
    foldMapButton.setToggleStateAndUpdateIcon(false, true);
}

FullEditor::~FullEditor() = default;

juce::File FullEditor::getDefaultSettingsFile()
{
    return mivo::FrontendHandler::getAppDataDirectory().getChildFile("CodeEditorSettings.json");
}

namespace
{
mivo::CheckedText::Limits settingsFileLimits()
{
    mivo::CheckedText::Limits limits;
    limits.maxBytes = (size_t) FullEditor::maxSettingsFileSize;
    return limits;
}
} // namespace

juce::var FullEditor::readSettingsObject(const juce::File& f)
{
    return mivo::CheckedText::parseJsonObjectFile(f, settingsFileLimits());
}

FullEditor::Settings FullEditor::parseSettings(const juce::var& object)
{
    Settings s;
    auto* o = object.getDynamicObject();
    if (o == nullptr)
        return s;
    // A wrong type, such as the string "true", leaves the default in place; integers are accepted,
    // with 0 as false.
    const auto readBool = [o](const juce::Identifier& id, bool& target) {
        const auto& v = o->getProperty(id);
        if (v.isBool() || v.isInt() || v.isInt64())
            target = (bool) v;
    };
    const auto& w = o->getProperty(ids::MapWidth);
    if (w.isInt() || w.isInt64() || w.isDouble())
    {
        const double d = (double) w;
        // NaN and infinity keep the default, since NaN has no defined conversion to int. Other
        // values are clamped, then truncated: 5000 gives 4096, -20 gives 0, 149.9 gives 149.
        if (std::isfinite(d))
            s.mapWidth = (int) juce::jlimit(0.0, 4096.0, d);
    }
    readBool(ids::EnableMap, s.enableMap);
    readBool(ids::LineBreaks, s.lineBreaks);
    readBool(ids::EnableHover, s.enableHover);
    readBool(ids::AutoAutocomplete, s.autoAutocomplete);
    return s;
}

bool FullEditor::writeSettingsObject(const juce::File& f, const juce::var& object)
{
    if (f.existsAsFile())
    {
        // keep whatever a person wrote there before it is replaced
        if (mivo::CheckedText::parseJsonFile(f, settingsFileLimits()).getDynamicObject() == nullptr)
            f.copyFileTo(f.withFileExtension(f.getFileExtension().isEmpty() ? "bak" : f.getFileExtension().substring(1) + ".bak"));
    }
    f.getParentDirectory().createDirectory();
    return f.replaceWithText(juce::JSON::toString(object, false, 15), false, false, "\n");
}

void FullEditor::saveSetting(juce::Component* source, const juce::Identifier& key, const juce::var& value)
{
    // The parent search starts above source, so the cast covers a source that is the full editor
    // itself. With no full editor found, nothing is stored.
    auto* fe = dynamic_cast<FullEditor*>(source);
    if (fe == nullptr && source != nullptr)
        fe = source->findParentComponentOfClass<FullEditor>();
    if (fe == nullptr)
        return;

    // The file is read again for each save, so that keys other full editors have written meanwhile
    // survive; just this key changes.
    auto object = readSettingsObject(fe->settingsFile);
    object.getDynamicObject()->setProperty(key, value);
    writeSettingsObject(fe->settingsFile, object);
    fe->applySetting(key, value);
}

void FullEditor::applySetting(const juce::Identifier& key, const juce::var& value)
{
    // An object with this one key puts the value under the same checks as the file. A mistyped
    // value therefore yields the default, not the current state: the text "wide" for MapWidth
    // gives 150.
    auto* o = new juce::DynamicObject();
    o->setProperty(key, value);
    Settings s = parseSettings(juce::var(o));

    if (key == ids::MapWidth)
    {
        mapWidth = s.mapWidth;
        resized();
    }
    else if (key == ids::EnableHover)
    {
        codeMap.allowHover = s.enableHover;
    }
    else if (key == ids::AutoAutocomplete)
    {
        editor.showAutocompleteAutomatically = s.autoAutocomplete;
    }
    else if (key == ids::LineBreaks)
    {
        if (s.lineBreaks != editor.isLineBreakEnabled())
            editor.setLineBreakEnabled(s.lineBreaks);
    }
    else if (key == ids::EnableMap)
    {
        // After a click on the button the state already matches, so it is not set a second time.
        if (s.enableMap != mapButton.getToggleState())
            mapButton.setToggleStateAndUpdateIcon(s.enableMap);
        resized();
    }
}

void FullEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int t = juce::jmin(h, 32);

    const bool mapShown = mapButton.getToggleState();
    const bool foldShown = foldMapButton.getToggleState();
    codeMap.setVisible(mapShown);
    foldMap.setVisible(foldShown);
    editor.getVerticalScrollBar().setVisible(!mapShown);
    codeMap.closePreview();

    int remaining = w;
    if (mapShown)
    {
        const int mw = juce::jmin(w, mapWidth);
        codeMap.setBounds(w - mw, t, mw, h - t);
        remaining -= mw;
    }

    int editorWidth = remaining;
    if (foldShown)
    {
        // Opened by the keyboard, the fold map lies over the editor's right part and the editor
        // keeps its width; opened by mouse, it narrows the editor.
        const int fw = juce::jmin(remaining, foldMap.getBestWidth());
        foldMap.setBounds(remaining - fw, t, fw, h - t);
        if (!keyboardToggle)
            editorWidth = remaining - fw;
    }
    editor.setBounds(0, 0, editorWidth, h);

    // 18 pixels stay free at the right. At 800 by 600, x1 is 782 and the map button sits at x =
    // 754, 24 wide, with the fold button at 722. The minimums keep cells from going negative in a
    // narrow component.
    const int x1 = w - juce::jmin(w, 18);
    const int cell = juce::jmin(x1, t);
    mapButton.setBounds(x1 - cell + 4, 4, juce::jmax(cell - 8, 0), juce::jmax(t - 8, 0));
    const int x2 = x1 - cell;
    const int cell2 = juce::jmin(x2, t);
    foldMapButton.setBounds(x2 - cell2 + 4, 4, juce::jmax(cell2 - 8, 0), juce::jmax(t - 8, 0));
}

void FullEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff282829));
}

void FullEditor::buttonClicked(juce::Button* b)
{
    // the two maps exclude each other on mouse clicks
    if (b == &foldMapButton && !keyboardToggle && mapButton.getToggleState())
        mapButton.setToggleStateAndUpdateIcon(false);

    if (b == &mapButton)
    {
        saveSetting(&mapButton, ids::EnableMap, mapButton.getToggleState());
        if (foldMapButton.getToggleState())
            foldMapButton.setToggleStateAndUpdateIcon(false);
    }

    resized();
    if (foldMapButton.getToggleState())
    {
        foldMap.rebuild();
        // The best width may differ after the rebuild, so the layout asks for it again.
        resized();
        if (foldMap.isShowing())
            foldMap.grabKeyboardFocus();
    }
    else if (editor.isShowing())
    {
        editor.grabKeyboardFocus();
    }
}

bool FullEditor::keyPressed(const juce::KeyPress& key)
{
    if (!mivo::TopLevelWindowWithKeyMappings::matchesKeyCommand(this, key, mivo::CodeEditorShortcutIds::show_fold_map))
        return false;
    // buttonClicked() runs inside the synchronous notification below and still sees the flag, so
    // the code map stays open beside the fold map. An asynchronous one would arrive after the
    // reset.
    const juce::ScopedValueSetter<bool> toggle(keyboardToggle, true);
    foldMapButton.setToggleState(!foldMapButton.getToggleState(), juce::sendNotificationSync);
    return true;
}
} // namespace mcl
