// How a widget's key press becomes the key event its script component reads.

#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/view/ScriptCreatedComponentWrapper.h"

using mivo::ScriptCreatedComponentWrapper;
using mivo::ScriptingApi::Content;

TEST(KeyEventTranslation, AKeyPressKeepsItsCharacterCodeDescriptionAndModifiers)
{
    struct Case
    {
        juce::KeyPress key;
        juce::juce_wchar character;
        bool shift, cmd, alt;
    };

    // A key built from a key code alone, such as leftKey, has no text character, so its expected
    // character is 0. The F5 row passes that 0 explicitly in order to add shift.
    const Case cases[] = {
        { juce::KeyPress('a', {}, 'a'), 'a', false, false, false },
        { juce::KeyPress('7', juce::ModifierKeys::shiftModifier, '7'), '7', true, false, false },
        { juce::KeyPress('x', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 'x'), 'x', false, true, true },
        { juce::KeyPress(juce::KeyPress::leftKey), 0, false, false, false },
        { juce::KeyPress(juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0), 0, true, false, false },
    };

    for (const auto& c : cases)
    {
        const auto e = ScriptCreatedComponentWrapper::toKeyEvent(c.key);
        // The JUCE description is both the expected value below and the label that tells which row
        // failed.
        const auto text = c.key.getTextDescription();
        EXPECT_EQ(e.character, c.character) << text;
        EXPECT_EQ(e.keyCode, c.key.getKeyCode()) << text;
        EXPECT_EQ(e.description, text);
        EXPECT_EQ(e.shift, c.shift) << text;
        EXPECT_EQ(e.cmd, c.cmd) << text;
        EXPECT_EQ(e.alt, c.alt) << text;
    }
}

TEST(KeyEventTranslation, ATranslatedCursorKeyReachesTheScriptAsASpecialKey)
{
    mivo::test::InterfaceController mc;
    mivo::test::TestInterface ui(&mc);
    // The callback keeps its argument in a global for the checks below and returns specialKey, so
    // the result of the call tells whether the script saw the key as special.
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0);\n"
                           "var lastEvent;\n"
                           "b.setKeyPressCallback(function(e) { lastEvent = e; return e.specialKey; });\n")
                    .wasOk());

    const juce::KeyPress left(juce::KeyPress::leftKey);
    EXPECT_TRUE(ui.component("B")->createKeyEventObject(ScriptCreatedComponentWrapper::toKeyEvent(left)));
    const auto e = ui.global("lastEvent");
    // Character code 0 arrives as an empty string, so the script has to tell this key by its
    // keyCode or description.
    EXPECT_EQ(e["character"].toString(), "");
    EXPECT_EQ(e["description"].toString(), left.getTextDescription());
    EXPECT_EQ((int) e["keyCode"], left.getKeyCode());
}
