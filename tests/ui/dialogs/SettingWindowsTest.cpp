/*
 * Drives the settings window as a user would and checks what lies behind it: the value tree, the
 * autosave timer, the message boxes and the settings file. Tests that need real input open a
 * ShownWindow on a controller's settings and click or type through its peer; the undo and help
 * tests build the window themselves. Results are read from the controller's tree, which outlives
 * the window, so they can still be checked after Save or Cancel has deleted it. This relies on the
 * controller being declared before the window, so that it is destroyed after it.
 */
#include <gtest/gtest.h>

#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "controller/services/ControllerServices.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/HelpHost.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/settings/SettingWindows.h"

using namespace mivo;
using mivo::test::SettingsTestController;

namespace
{
/** The window on the desktop with events through its peer; deleted at the end unless it closed. */
struct ShownWindow
{
    explicit ShownWindow(MivoSettings::Data& data) : window(new SettingWindows(data)), safe(window)
    {
        EXPECT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
        window->setTopLeftPosition(20, 20);
        window->addToDesktop(0);
        window->setVisible(true);
        test::pumpUntil([this] { return window->isShowing(); });
        input = std::make_unique<test::PeerEvents>(*window);
    }

    ~ShownWindow()
    {
        // The input was made from the window, so it goes first. If Save or Cancel already deleted
        // the window, safe is null and the delete does nothing.
        input.reset();
        delete safe.getComponent();
    }

    void click(juce::Component& c)
    {
        // Two clicks close together would count as a double click. The target's centre is then
        // converted to window coordinates, so it may sit at any depth.
        input->waitOutDoubleClick();
        input->click(window->getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat());
    }

    juce::StringArray sections()
    {
        return window->getPanel().getSectionNames();
    }

    SettingWindows* window;
    // Becomes null when the window deletes itself. The plain pointer above keeps the old address,
    // so it must not be used after a click on Save or Cancel.
    juce::Component::SafePointer<juce::Component> safe;
    std::unique_ptr<test::PeerEvents> input;
};

// Returns an invalid tree if a step is missing. A valid one shares its data with the settings, so
// a node kept by a test shows later edits, undos and restores.
juce::ValueTree keyNode(SettingsTestController& mc, const juce::Identifier& key)
{
    return mc.settings().getTree().getChildWithName("OtherSettings").getChildWithName(key);
}

/** The label of a key's text row (a text row edits in place on a single click). */
juce::Label* findLabel(juce::Component& root, const juce::String& name)
{
    for (auto* c : root.getChildren())
    {
        if (auto* p = dynamic_cast<juce::PropertyComponent*>(c); p != nullptr && p->getName() == name)
        {
            for (auto* child : p->getChildren())
                if (auto* l = dynamic_cast<juce::Label*>(child))
                    return l;
        }

        // A matching row without a label as direct child does not end the search; it goes on
        // inside that row and then with the siblings.
        if (auto* l = findLabel(*c, name))
            return l;
    }

    return nullptr;
}

/** Clicks the row's text, types a new one and presses return, as a user would. */
void typeInto(ShownWindow& w, const juce::String& rowName, const juce::String& text)
{
    // A failed ASSERT leaves only this helper; the calling test still goes on with its own checks.
    auto* label = findLabel(*w.window, rowName);
    ASSERT_NE(label, nullptr) << rowName;
    w.click(*label);
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE(editor, nullptr) << "a click starts editing";
    // Typed keys go to the focused component, so the editor needs the focus first. Selecting all
    // makes the new text replace the old.
    ASSERT_TRUE(test::pumpUntil([&] { return editor->hasKeyboardFocus(true); }));
    editor->selectAll();
    w.input->type(text);
    w.input->key(juce::KeyPress(juce::KeyPress::returnKey));

    // The editor hands its return key on in a later message.
    juce::Component::SafePointer<juce::Label> safeLabel(label);
    // A label that was deleted meanwhile counts as finished, like a closed editor. Without the
    // wait, callers would read the value before it is committed.
    EXPECT_TRUE(test::pumpUntil([&] { return safeLabel == nullptr || safeLabel->getCurrentTextEditor() == nullptr; }));
}
} // namespace

TEST(SettingsWindow, OpensWithTheOtherSettingsOnly)
{
    SettingsTestController mc;
    ShownWindow w(mc.settings());

    EXPECT_EQ(w.window->getWidth(), 800);
    EXPECT_EQ(w.window->getHeight(), 650);
    EXPECT_NE(w.window->getTab("All"), nullptr);
    EXPECT_NE(w.window->getTab("Development"), nullptr);
    EXPECT_EQ(w.window->getTab("Project"), nullptr);
    EXPECT_TRUE(w.window->getTab("All")->getToggleState());
    EXPECT_EQ(w.sections(), juce::StringArray({ "Other Settings" }));

    // The outer buttons are symmetric: 285 pixels are free at the left, and 445 + 70 = 515 leaves
    // 285 of 800 at the right.
    EXPECT_EQ(w.window->getButton("Save").getBounds(), juce::Rectangle<int>(285, 594, 70, 30));
    EXPECT_EQ(w.window->getButton("Undo").getBounds(), juce::Rectangle<int>(445, 594, 70, 30));

    w.click(*w.window->getTab("Development"));
    EXPECT_EQ(w.sections(), juce::StringArray({ "Other Settings" })) << "only the category the tree holds has a section";
}

TEST(SettingsWindow, WrongInputAsksAndOkLoadsTheDefault)
{
    SettingsTestController mc;
    juce::Array<MessageBoxRequest> asked;
    bool answer = true;
    // The hook reads answer by reference, so the test can change from OK to Cancel between two
    // edits.
    ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) { asked.add(r); return juce::var(answer); });
    ShownWindow w(mc.settings());

    // 31 is just above the limit. OK puts "5" into the tree, and the timer then runs at 5 * 60000
    // = 300000 ms.
    typeInto(w, "Autosave Interval", "31");

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Wrong input");
    EXPECT_EQ(asked[0].text, "The autosave interval must be between 1 and 30 minutes\nPress OK to load the default value.");
    EXPECT_EQ(asked[0].iconType, 2);
    EXPECT_EQ(keyNode(mc, OtherSettingIds::AutosaveInterval)["value"].toString(), "5");
    EXPECT_TRUE(mc.getAutoSaver().isRunning());
    EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), 300000);

    // Cancel keeps the rejected text and applies nothing.
    answer = false;
    // 0 is just below the limit. It stays in the tree while the timer keeps its interval, so the
    // two differ after a Cancel.
    typeInto(w, "Autosave Interval", "0");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(keyNode(mc, OtherSettingIds::AutosaveInterval)["value"].toString(), "0");
    EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), 300000);
}

TEST(SettingsWindow, ValidEditsApplyUndoAndCancelRestore)
{
    SettingsTestController mc;
    ScopedMessageBoxHook hook([](const MessageBoxRequest&) { return juce::var(true); });
    ShownWindow w(mc.settings());
    auto node = keyNode(mc, OtherSettingIds::AutosaveInterval);

    typeInto(w, "Autosave Interval", "12");
    EXPECT_EQ(node["value"].toString(), "12");
    EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), 12 * 60000) << "applied at once";

    // Passing the window's undo manager is what lets the Undo click below revert this edit
    // together with the typed one.
    keyNode(mc, OtherSettingIds::UseOpenGL).setProperty("value", "Yes", &w.window->getUndoManager());
    EXPECT_EQ(mc.boxes.size(), 1u) << "the OpenGL reaction";

    // Both edits are one transaction: one Undo reverts both, and the reverts are applied again.
    w.click(w.window->getButton("Undo"));
    EXPECT_EQ(node["value"].toString(), "5");
    EXPECT_EQ(keyNode(mc, OtherSettingIds::UseOpenGL)["value"].toString(), "No");
    EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), 300000);

    // A second edit through the row's value (what the row's editor writes when it commits).
    auto* label = findLabel(*w.window, "Autosave Interval");
    ASSERT_NE(label, nullptr);
    // No messages are pumped before the checks, so this write has to reach the tree and the timer
    // at once.
    label->getTextValue() = "20";
    EXPECT_EQ(node["value"].toString(), "20");
    EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), 20 * 60000);
    // Counted after the undo, which changed the OpenGL key again. That key is back at "No", so
    // Cancel has no reason to ask anything.
    const auto boxesBefore = mc.boxes.size();

    w.click(w.window->getButton("Cancel"));
    EXPECT_EQ(w.safe, nullptr) << "Cancel closes";
    EXPECT_EQ(node["value"].toString(), "5") << "Cancel restores the tree";
    EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), 300000) << "the engine follows the restored value";
    EXPECT_EQ(mc.boxes.size(), boxesBefore);
    EXPECT_FALSE(MivoSettings::Data::getFileForSetting(SettingFileIds::OtherSettings).existsAsFile());
}

TEST(SettingsWindow, SaveWritesTheCategories)
{
    SettingsTestController mc;
    ShownWindow w(mc.settings());
    keyNode(mc, OtherSettingIds::AutosaveInterval).setProperty("value", "7", &w.window->getUndoManager());

    w.click(w.window->getButton("Save"));
    EXPECT_EQ(w.safe, nullptr);
    const auto file = MivoSettings::Data::getFileForSetting(SettingFileIds::OtherSettings);
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("<AutosaveInterval value=\"7\"/>"));
    EXPECT_EQ(keyNode(mc, OtherSettingIds::AutosaveInterval)["value"].toString(), "7");
}

TEST(SettingsWindow, UndoKeepsThirtyTransactions)
{
    SettingsTestController mc;
    SettingWindows window(mc.settings());
    auto node = keyNode(mc, OtherSettingIds::AutosaveInterval);
    auto& um = window.getUndoManager();

    for (int i = 1; i <= 40; ++i)
    {
        um.beginNewTransaction();
        // Each round writes a value different from the one before: 2 at i = 1, 20 at i = 19, 1 at
        // i = 20, 2 at i = 21. An unchanged value would record no action and leave nothing to
        // undo.
        node.setProperty("value", juce::String(1 + i % 20), &um);
    }

    int undone = 0;

    while (um.canUndo() && um.undo())
        ++undone;

    EXPECT_GE(undone, 30);
}

namespace
{
// Also descends into the rows it finds. The pointers are not owned and go stale when the window
// rebuilds its rows.
void findRows(juce::Component& root, std::vector<juce::PropertyComponent*>& rows)
{
    for (auto* c : root.getChildren())
    {
        if (auto* p = dynamic_cast<juce::PropertyComponent*>(c))
            rows.push_back(p);

        findRows(*c, rows);
    }
}

std::vector<juce::PropertyComponent*> findRows(juce::Component& root)
{
    std::vector<juce::PropertyComponent*> rows;
    findRows(root, rows);
    return rows;
}
} // namespace

TEST(SettingsWindow, KeysWithHelpGetAHelpButtonAtTheLeftOfTheirRow)
{
    SettingsTestController mc;

    // A category whose only key has no help text.
    juce::ValueTree snex(SettingFileIds::SnexWorkbenchSettings), fade(SnexWorkbenchSettingIds::AddFade);
    fade.setProperty("value", "Yes", nullptr);
    snex.appendChild(fade, nullptr);
    mc.settings().getTree().appendChild(snex, nullptr);

    auto window = std::make_unique<SettingWindows>(mc.settings(), juce::Array<juce::Identifier> { SettingFileIds::OtherSettings,
                                                                                                  SettingFileIds::SnexWorkbenchSettings });
    test::HelpHost host(*window, 820, 680);

    const auto rows = findRows(*window);
    auto buttons = test::findHelpButtons(*window);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(buttons.size(), 8u) << "every key of the other settings has help, the fade key has none";

    MarkdownHelpButton* autosaveHelp = nullptr;

    for (auto* row : rows)
    {
        // Row names are the keys with spaces added: "Autosave Interval" gives back
        // AutosaveInterval, which finds the help text.
        const auto key = row->getName().removeCharacters(" ");
        const auto expected = MarkdownHelpButton::getPositionFor(row->getBoundsInParent(), MarkdownHelpButton::InsideLeft);
        // Positions are relative to the parent, so the parent is compared too; a row in another
        // section could have a button at the same coordinates.
        const auto it = std::find_if(buttons.begin(), buttons.end(), [&](MarkdownHelpButton* b) {
            return b->getParentComponent() == row->getParentComponent() && b->getPosition() == expected;
        });

        if (key == "AddFade")
        {
            EXPECT_EQ(it, buttons.end());
            continue;
        }

        ASSERT_NE(it, buttons.end()) << key;
        ASSERT_NE((*it)->getRenderer(), nullptr);
        EXPECT_EQ((*it)->getRenderer()->getCurrentText(), MivoSettings::getMarkdownText(juce::Identifier(key)));
        EXPECT_TRUE((*it)->isVisible());

        if (key == "AutosaveInterval")
            autosaveHelp = *it;
    }

    ASSERT_NE(autosaveHelp, nullptr);
    EXPECT_TRUE(autosaveHelp->getRenderer()->getCurrentText().startsWith("### Autosave Interval\n"));

    // One click opens the help in a call-out box, the next closes it.
    host.click(*autosaveHelp);
    ASSERT_TRUE(test::pumpUntil([&] { return host.openBox() != nullptr; }));
    host.click(*autosaveHelp);
    EXPECT_TRUE(test::pumpUntil([&] { return host.openBox() == nullptr; }));

    // Another tab rebuilds the rows: the old buttons go with their rows.
    host.click(*window->getTab("SNEX Workbench"));
    // Fetched again, because the pointers in rows and buttons belong to components the tab change
    // removed.
    const auto snexRows = findRows(*window);
    ASSERT_EQ(snexRows.size(), 1u);
    EXPECT_EQ(snexRows[0]->getName(), "Add Fade");
    EXPECT_TRUE(test::findHelpButtons(*window).empty());

    host.click(*window->getTab("All"));
    EXPECT_EQ(test::findHelpButtons(*window).size(), 8u);
    // Destroys the window while the host still exists; at the end of the scope the host would go
    // first.
    window.reset();
}
