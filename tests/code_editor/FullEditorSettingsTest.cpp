/*
 * Checks how FullEditor keeps its settings in a JSON file and how it lays out the editor, the two
 * maps and their buttons. FullEditorRig gives each test a temporary folder; a test that needs
 * stored settings writes the file first and then calls create(), since the editor reads it when it
 * is built. FullEditor::saveSetting() takes a component, finds the full editor it belongs to,
 * applies the value there and merges the key into the file. Content that can't be read as an
 * object counts as empty settings and is moved to a backup when something is written.
 */
#include "code_editor/editor/FullEditor.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"
#include "DocumentFixture.h"

#include <functional>
#include <utility>

namespace mcl::test
{
namespace
{
namespace ids = mivo::CodeEditorSettingIds;

struct FullEditorRig : public DocumentRig
{
    // Makes the folder but not the settings file, so that a test can choose whether one exists
    // before create().
    explicit FullEditorRig(const juce::String& text = "a\nb\nc") : DocumentRig(text)
    {
        folder.getFile().createDirectory();
        settings = folder.getFile().getChildFile("settings.json");
    }

    void create()
    {
        editor = std::make_unique<FullEditor>(*doc, settings);
        editor->setSize(600, 400);
    }

    juce::TemporaryFile folder;
    juce::File settings;
    // Destroyed before the other members and before the document in the base class, which the
    // editor refers to.
    std::unique_ptr<FullEditor> editor;

    // The folder has to be emptied here, as TemporaryFile deletes a file but not a directory with
    // content.
    ~FullEditorRig() { folder.getFile().deleteRecursively(); }
};

TEST(FullEditorSettings, AMissingFileGetsAnObjectWithTheOneKey)
{
    FullEditorRig rig;
    rig.create();
    FullEditor::saveSetting(&rig.editor->editor, ids::MapWidth, 75);

    const auto text = rig.settings.loadFileAsString();
    juce::DynamicObject::Ptr expected = new juce::DynamicObject();
    expected->setProperty(ids::MapWidth, 75);
    // The line ends are normalised because the file must hold plain \n, whatever JSON::toString()
    // produces.
    EXPECT_EQ(text, juce::JSON::toString(juce::var(expected.get()), false, 15).replace("\r\n", "\n"));
    EXPECT_FALSE(text.containsChar('\r'));
    juce::MemoryBlock raw;
    rig.settings.loadFileAsData(raw);
    ASSERT_GT(raw.getSize(), 3u);
    // Read as raw bytes, since loadFileAsString() would silently skip a byte order mark; the brace
    // must be the very first byte.
    EXPECT_EQ(raw[0], '{');
    EXPECT_EQ(rig.editor->getMapWidth(), 75);
    EXPECT_EQ(rig.editor->codeMap.getWidth(), 75);
    EXPECT_FALSE(rig.settings.withFileExtension("json.bak").exists());
}

TEST(FullEditorSettings, AFileWithoutAnObjectIsKeptAsBackupAndReplaced)
{
    for (auto* content : {"not json", "[1, 2]", "42"})
    {
        FullEditorRig rig;
        rig.settings.replaceWithText(content);
        rig.create();
        FullEditor::saveSetting(rig.editor.get(), ids::EnableHover, false);

        const auto v = juce::JSON::parse(rig.settings.loadFileAsString());
        ASSERT_TRUE(v.isObject()) << content;
        // A missing key would also read as false below, so this count is what shows that a value
        // was written.
        EXPECT_EQ(v.getDynamicObject()->getProperties().size(), 1) << content;
        EXPECT_FALSE((bool) v[ids::EnableHover]);
        // withFileExtension() replaces the old extension, so settings.json becomes
        // settings.json.bak.
        EXPECT_EQ(rig.settings.withFileExtension("json.bak").loadFileAsString(), juce::String(content));
        EXPECT_FALSE(rig.editor->codeMap.allowHover);
    }
}

TEST(FullEditorSettings, StoredSettingsAreReadBackAndOtherKeysKept)
{
    FullEditorRig rig;
    rig.settings.replaceWithText("{\"MapWidth\": 90, \"EnableMap\": false, \"AutoAutocomplete\": false, \"Custom\": \"kept\"}");
    rig.create();
    EXPECT_EQ(rig.editor->getMapWidth(), 90);
    EXPECT_FALSE(rig.editor->mapButton.getToggleState());
    EXPECT_FALSE(rig.editor->editor.showAutocompleteAutomatically);

    // Saving one key must keep the others, even one like Custom that the editor has no use for. As
    // the file already holds an object, no backup is made.
    FullEditor::saveSetting(&rig.editor->codeMap, ids::LineBreaks, true);
    const auto v = juce::JSON::parse(rig.settings.loadFileAsString());
    EXPECT_EQ(v["Custom"].toString(), juce::String("kept"));
    EXPECT_EQ((int) v[ids::MapWidth], 90);
    EXPECT_TRUE(rig.editor->editor.isLineBreakEnabled());
    EXPECT_FALSE(rig.settings.withFileExtension("json.bak").exists());
}

TEST(FullEditorSettings, MistypedOrHugeValuesFallBackToDefaults)
{
    // A value of the wrong type gives the default, 150 or true, while a number is limited to 0 to
    // 4096: 1e300 becomes 4096 and -20 becomes 0. A numeric 0 is accepted as false.
    const struct
    {
        const char* json;
        int mapWidth;
        bool enableMap;
    } cases[] = {
        {"{\"MapWidth\": \"wide\", \"EnableMap\": \"yes\"}", 150, true},
        {"{\"MapWidth\": 1e300}", 4096, true},
        {"{\"MapWidth\": -20, \"EnableMap\": 0}", 0, false},
        {"{}", 150, true},
    };
    for (auto& c : cases)
    {
        const auto s = FullEditor::parseSettings(juce::JSON::parse(c.json));
        EXPECT_EQ(s.mapWidth, c.mapWidth) << c.json;
        EXPECT_EQ(s.enableMap, c.enableMap) << c.json;
    }

    // a file beyond the size limit is not read
    FullEditorRig rig;
    juce::String big = "{\"MapWidth\": 80, \"Pad\": \"";
    // The padding alone is as long as the limit, so the whole text is over it. The result is still
    // an object, just without properties, so callers need no null check.
    big << juce::String::repeatedString("x", (int) FullEditor::maxSettingsFileSize) << "\"}";
    rig.settings.replaceWithText(big);
    EXPECT_EQ(FullEditor::readSettingsObject(rig.settings).getDynamicObject()->getProperties().size(), 0);
}

TEST(FullEditorSettings, AnIntegerBeyond64BitsMakesTheFileUnreadableForEveryReader)
{
    const juce::String valid = "{\"MapWidth\": 90, \"Custom\": \"kept\"}";
    // The number has 33 digits, where a 64-bit integer holds 19 at most. The whole file then
    // counts as unreadable, not just this key: MapWidth falls back to 150 although its own value
    // of 90 is valid.
    const juce::String huge = "{\"Big\": 123456789012345678901234567890123, \"MapWidth\": 90, \"Custom\": \"kept\"}";

    const struct
    {
        const char* name;
        // Each caller returns its outcome as a string, so that one loop can compare them all.
        std::function<juce::String(FullEditorRig&)> run;
        juce::String fromValid;
        juce::String fromHuge;
    } callers[] = {
        { "reading the object", [](FullEditorRig& rig) { return juce::JSON::toString(FullEditor::readSettingsObject(rig.settings), true); },
          "{\"MapWidth\": 90, \"Custom\": \"kept\"}", "{}" },
        { "an editor opening on it", [](FullEditorRig& rig) {
              rig.create();
              return juce::String(rig.editor->getMapWidth());
          },
          "90", "150" },
        { "writing over it", [](FullEditorRig& rig) {
              FullEditor::writeSettingsObject(rig.settings, juce::JSON::parse("{\"MapWidth\": 75}"));
              const auto backup = rig.settings.withFileExtension("json.bak");
              return backup.existsAsFile() ? "backup " + backup.loadFileAsString() : juce::String("no backup");
          },
          "no backup", "backup " + huge },
    };

    for (const auto& c : callers)
    {
        for (const auto& [text, expected] : { std::pair(valid, c.fromValid), std::pair(huge, c.fromHuge) })
        {
            // A new rig for each run, because one of the callers overwrites the file.
            FullEditorRig rig;
            rig.settings.replaceWithText(text);
            EXPECT_EQ(c.run(rig), expected) << c.name << ": " << text;
        }
    }
}

TEST(FullEditorSettings, SavingWithoutAFullEditorDoesNothing)
{
    FullEditorRig rig;
    juce::Component loose;
    FullEditor::saveSetting(&loose, ids::MapWidth, 75);
    FullEditor::saveSetting(nullptr, ids::MapWidth, 75);
    EXPECT_FALSE(rig.settings.exists());
}

TEST(FullEditorLayout, MapsButtonsAndEditorShareTheWidth)
{
    FullEditorRig rig;
    rig.create();
    auto& e = *rig.editor;
    EXPECT_TRUE(e.codeMap.isVisible());
    // The map takes its default 150 pixels at the right, below a 32 pixel strip for the buttons: 4
    // above, 24 for the button and 4 below. The editor gets the remaining 450 at full height,
    // without its scroll bar.
    EXPECT_EQ(e.codeMap.getBounds(), juce::Rectangle<int>(450, 32, 150, 368));
    EXPECT_EQ(e.editor.getBounds(), juce::Rectangle<int>(0, 0, 450, 400));
    EXPECT_FALSE(e.editor.getVerticalScrollBar().isVisible());
    EXPECT_EQ(e.mapButton.getBounds(), juce::Rectangle<int>(554, 4, 24, 24));
    EXPECT_EQ(e.foldMapButton.getBounds(), juce::Rectangle<int>(522, 4, 24, 24));

    // the fold map button hides the code map on a click
    e.foldMapButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(e.foldMapButton.getToggleState());
    EXPECT_FALSE(e.mapButton.getToggleState());
    EXPECT_TRUE(e.foldMap.isVisible());
    EXPECT_EQ(e.foldMap.getRight(), 600);
    EXPECT_EQ(e.editor.getWidth(), 600 - e.foldMap.getWidth());

    // The button's right edge is 22 pixels from the side (600 - 578), more than these widths have,
    // so its width must stop at 0 and not go negative.
    for (int w : {17, 5, 0})
    {
        e.setSize(w, 400);
        EXPECT_EQ(e.mapButton.getWidth(), 0) << w;
        EXPECT_EQ(e.foldMapButton.getWidth(), 0) << w;
    }
}

TEST(FullEditorLayout, SwitchingLineBreaksOnResetsTheHorizontalPosition)
{
    FullEditorRig rig;
    rig.create();
    auto& e = rig.editor->editor;
    e.setHorizontalPosition(-40.0f);
    // Line breaks are off already, so the position stays. It is reset when they are switched on,
    // not when they are switched off.
    FullEditor::saveSetting(&e, ids::LineBreaks, false);
    EXPECT_EQ(e.getHorizontalPosition(), -40.0f);
    FullEditor::saveSetting(&e, ids::LineBreaks, true);
    EXPECT_EQ(e.getHorizontalPosition(), 0.0f);
    e.setHorizontalPosition(-30.0f);
    FullEditor::saveSetting(&e, ids::LineBreaks, false);
    EXPECT_EQ(e.getHorizontalPosition(), -30.0f);
}
} // namespace
} // namespace mcl::test
