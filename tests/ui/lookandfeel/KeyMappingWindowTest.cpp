/*
 * Checks how shortcuts registered by a window are found from the components inside it. The static
 * functions take a component, look for the window among it and its parents, and then search that
 * window's list by command id. Without a window or a matching command they return null, false or
 * an invalid key press.
 */
#include "ui/lookandfeel/KeyMappingWindow.h"

#include <gtest/gtest.h>

namespace
{
struct Window : public juce::Component,
                public mivo::TopLevelWindowWithKeyMappings
{
    void initialiseAllKeyPresses() override
    {
        ++initialiseCalls;
        addShortcut("Edit", "undo", "Undo", juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0));
        addShortcut("Edit", "redo", "Redo", juce::KeyPress('y', juce::ModifierKeys::ctrlModifier, 0));
        // The same id a second time adds another key to "redo" and not another command, so the
        // command keeps its number.
        addShortcut("Edit", "redo", "Redo",
                    juce::KeyPress('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    }

    int initialiseCalls = 0;
};

TEST(KeyMappingWindow, CommandIdsFollowTheListAndKeysAreFound)
{
    Window w;
    juce::Component outer, inner;
    w.addAndMakeVisible(outer);
    outer.addAndMakeVisible(inner);

    EXPECT_EQ(mivo::TopLevelWindowWithKeyMappings::findKeyMappingsWindow(&inner), &w);
    // The search starts at the component itself, so the window finds itself.
    EXPECT_EQ(mivo::TopLevelWindowWithKeyMappings::findKeyMappingsWindow(&w), &w);
    juce::Component alone;
    EXPECT_EQ(mivo::TopLevelWindowWithKeyMappings::findKeyMappingsWindow(&alone), nullptr);
    EXPECT_EQ(mivo::TopLevelWindowWithKeyMappings::findKeyMappingsWindow(nullptr), nullptr);

    const juce::KeyPress ctrlZ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlY('y', juce::ModifierKeys::ctrlModifier, 0);

    EXPECT_TRUE(mivo::TopLevelWindowWithKeyMappings::matchesKeyCommand(&inner, ctrlZ, "undo"));
    EXPECT_FALSE(mivo::TopLevelWindowWithKeyMappings::matchesKeyCommand(&inner, ctrlY, "undo"));
    EXPECT_TRUE(mivo::TopLevelWindowWithKeyMappings::matchesKeyPress(&inner, ctrlY, "redo"));
    EXPECT_FALSE(mivo::TopLevelWindowWithKeyMappings::matchesKeyCommand(&inner, ctrlZ, "cut"));
    EXPECT_FALSE(mivo::TopLevelWindowWithKeyMappings::matchesKeyCommand(&alone, ctrlZ, "undo"));

    // Ids count from 1 in the order of registration, and 0 means an unknown command.
    EXPECT_EQ(w.getCommandId("undo"), 1);
    EXPECT_EQ(w.getCommandId("redo"), 2);
    EXPECT_EQ(w.getCommandId("cut"), 0);
    // All the lookups above share one registration. A second run would add the shortcuts again.
    EXPECT_EQ(w.initialiseCalls, 1);

    // Of the two keys for "redo", the one added first is returned.
    EXPECT_EQ(mivo::TopLevelWindowWithKeyMappings::firstKeyPressFor(&inner, "redo"), ctrlY);
    EXPECT_FALSE(mivo::TopLevelWindowWithKeyMappings::firstKeyPressFor(&inner, "cut").isValid());
}

TEST(KeyMappingWindow, KeyPressFromText)
{
    Window w;
    juce::Component child;
    w.addAndMakeVisible(child);

    using W = mivo::TopLevelWindowWithKeyMappings;
    // A leading "$" names a command whose key is looked up in the window. Other text is read as a
    // key description.
    EXPECT_EQ(W::getKeyPressFromText(&child, "$undo"), juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(W::getKeyPressFromText(&child, "ctrl + Z"), juce::KeyPress::createFromDescription("ctrl + Z"));
    EXPECT_TRUE(W::getKeyPressFromText(&child, "ctrl + Z").getModifiers().isCtrlDown());
    EXPECT_FALSE(W::getKeyPressFromText(&child, "").isValid());
    EXPECT_FALSE(W::getKeyPressFromText(&child, "$").isValid());
    EXPECT_FALSE(W::getKeyPressFromText(&child, "$nothing").isValid());
}
} // namespace
