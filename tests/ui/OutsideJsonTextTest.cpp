/*
 * Feeds the same two texts, one valid and one holding an integer that is too large, to each place
 * in the interface that reads JSON from outside, and compares what each made of them. A table
 * gives every reader a function that builds its own surroundings, hands the text over and reports
 * the outcome as a string. The two runs differ by the one added member alone, so a different
 * outcome is due to that number. A refusal must leave the earlier state or give the reader's empty
 * result.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/preset_browser/PresetBrowser.h"
#include "ui/script_debug/ScriptWatchTable.h"

#include <functional>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The same object with one more member: an integer far beyond 64 bits. JUCE's own reader
    overflows on it; every reader of outside text must treat it as text that does not parse. */
juce::String withHugeInteger(const juce::String& objectText)
{
    // Puts the new member right after the opening brace: {"Gain": 2} becomes {"Huge": ..., "Gain":
    // 2}. The object needs at least one member of its own, or the comma would be left dangling.
    return "{\"Huge\": 123456789012345678901234567890123, " + objectText.fromFirstOccurrenceOf("{", false, false);
}

// Collects the message boxes a reader asks for and answers them with a void value, so no dialog
// waits for a user. The hook captures this object and is declared after the list, so it is removed
// before the list is destroyed.
struct Boxes
{
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
        shown.push_back(r);
        return juce::var();
    } };
};

struct Caller
{
    const char* name;
    juce::String validText;
    /** Hands the text to the caller; what it made of it. */
    std::function<juce::String(const juce::String&)> run;
    juce::String fromValidText;
    // What the reader reports when it turned the text down: its earlier content, an empty value or
    // the title of the error box.
    juce::String fromRefusedText;
};
} // namespace

TEST(OutsideJsonText, AnIntegerBeyond64BitsIsBadTextForEveryReader)
{
    // Outlives the table, whose last entry writes into this folder.
    ScopedTempFolder temp;

    const Caller callers[] = {
        { "tile content from text", R"({"Type": "Note", "Title": "New"})",
          [](const juce::String& text) {
              // The rig starts with a title of its own, so a refused text shows as "Kept" and not
              // as an empty panel.
              TileRig rig(json(R"({"Type": "Note", "Title": "Kept"})"), 200, 200);
              rig.root.setContentFromJSONText(text);
              return rig.root.getPanel()->getPanelTitle();
          },
          "New", "Kept" },
        { "tab replaced from the clipboard", R"({"Type": "Spacer", "Title": "Pasted"})",
          [](const juce::String& text) {
              TileRig rig(json(R"({"Type": "Tabs", "Content": [{"Type": "Spacer", "Title": "One"}, {"Type": "Spacer", "Title": "Two"}]})"), 400, 300);
              auto& tabs = *dynamic_cast<FloatingTabComponent*>(rig.root.getPanel());
              juce::SystemClipboard::copyTextToClipboard(text);
              // Index 1 is the second tab; the first must keep its name in both runs.
              tabs.performMenuItem(FloatingTabComponent::ReplaceTab, 1);
              return tabs.getTabNames().joinIntoString(",");
          },
          "One,Pasted", "One,Two" },
        { "JSON editor with a callback", R"({"Gain": 2})",
          [](const juce::String& text) {
              Boxes boxes;
              JSONEditor editor { juce::var() };
              // Stays void unless the callback runs, and a void value prints as null. That is how
              // the refused run shows that the callback was not called.
              juce::var received;
              editor.setCallback([&](const juce::var& v) { received = v; });
              editor.getDocument().replaceAllContent(text);
              const bool applied = editor.apply();
              return juce::String(applied ? "applied " : "refused ") + juce::JSON::toString(received, true)
                     + (boxes.shown.empty() ? juce::String() : " / " + boxes.shown.back().title);
          },
          "applied {\"Gain\": 2}", "refused null / JSON Parser Error" },
        { "JSON editor on a panel", R"({"Type": "Note", "Title": "Edited"})",
          [](const juce::String& text) {
              Boxes boxes;
              TileRig rig(json(R"({"Type": "VerticalTile", "Content": [{"Type": "Note", "Title": "Old"}]})"), 400, 400);
              rig.root.setLayoutModeEnabled(true);
              auto* tile = rig.tileAt({ 0 });
              auto* popup = tile->editJSON();
              // Either step can give null, for no popup or for other content, and is then reported
              // as text instead of being dereferenced.
              auto* editor = popup != nullptr ? dynamic_cast<JSONEditor*>(popup->getContent()) : nullptr;

              if (editor == nullptr)
                  return juce::String("no editor");

              editor->getDocument().replaceAllContent(text);
              const bool applied = editor->applyToPanel();
              return tile->getPanel()->getPanelTitle() + (applied ? "" : " / " + boxes.shown.back().title);
          },
          "Edited", "Old / JSON Parser Error" },
        { "watch table configuration", R"({"Root": "gain", "PinnedEntries": ["gain"]})",
          [](const juce::String& text) {
              const auto v = ScriptWatchTable::ViewState::parseConfigurationText(text);
              return v.isVoid() ? juce::String("void") : v["Root"].toString();
          },
          "gain", "void" },
        { "preset database file", R"({"Bank/Lead": {"Tags": ["warm"]}})",
          [folder = temp.folder](const juce::String& text) {
              folder.getChildFile("db.json").replaceWithText(text);
              // A database that does not parse comes back as an empty object and not as void,
              // hence "{}".
              const auto db = PresetBrowser::loadPresetDatabase(folder);
              return juce::JSON::toString(db, true);
          },
          "{\"Bank/Lead\": {\"Tags\": [\"warm\"]}}", "{}" },
    };

    for (const auto& c : callers)
    {
        // Each call of run starts afresh, so the valid text leaves nothing behind that could
        // colour the refused run.
        EXPECT_EQ(c.run(c.validText), c.fromValidText) << c.name;
        EXPECT_EQ(c.run(withHugeInteger(c.validText)), c.fromRefusedText) << c.name;
    }
}
