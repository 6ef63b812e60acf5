/*
 * Checks the tab container of the tile layout, from the JSON it is built from to the clicks and
 * keys that change it. A tab consists of a button in the bar and a tile as its page, and several
 * tests check both sides because closing, moving and replacing must keep them in step. Menu
 * commands are run directly by id and tab index, with a hook answering the message boxes. Where
 * the container acts later through the message loop, the tests pump until the result is there.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/lookandfeel/KeyMappingWindow.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/widgets/ChoosingMenuPresenter.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
FloatingTabComponent& tabsOf(TileRig& rig)
{
    // The root must hold a "Tabs" panel: the cast is dereferenced without a check, so any other
    // layout would crash here.
    return *dynamic_cast<FloatingTabComponent*>(rig.root.getPanel());
}

juce::StringArray tabNames(FloatingTabComponent& tabs)
{
    return tabs.getTabNames();
}

// Has no "CurrentTab" on purpose, so tests can see the state without a choice or set the key
// themselves.
const char* twoSpacers = R"({"Type": "Tabs", "Content": [{"Type": "Spacer", "Title": "One"}, {"Type": "Spacer", "Title": "Two"}]})";
} // namespace

TEST(FloatingTabComponent, NamedSpacersGiveTabsWithNoCurrentOneUntilPicked)
{
    TileRig rig(json(twoSpacers), 400, 300);
    auto& tabs = tabsOf(rig);
    EXPECT_EQ(tabNames(tabs).joinIntoString(","), "One,Two");
    // Without a stored "CurrentTab" no tab is picked for the user: the index is -1 and there is no
    // current page.
    EXPECT_EQ(tabs.getCurrentTabIndex(), -1);
    EXPECT_EQ(tabs.getCurrentContentComponent(), nullptr);
    EXPECT_EQ(tabs.getDisplayTitle(), "One") << "an untitled tab container shows its first tab's title";

    const auto exported = tabs.exportProperties();
    EXPECT_EQ((int) exported["CurrentTab"], -1);
    // The key is written even when no cycle key is set, with empty text as its value.
    EXPECT_TRUE(exported.hasProperty("CycleKeyPress"));
    EXPECT_EQ(exported["CycleKeyPress"].toString(), "");
    EXPECT_EQ(exported["Content"].size(), 2);

    // A stored current tab comes back; out of range means none.
    for (const auto& c : { std::pair<int, int> { 1, 1 }, { 0, 0 }, { 5, -1 }, { -3, -1 } })
    {
        // Parsed afresh for each case, because setProperty changes the parsed object itself and
        // one case would leak into the next. With two tabs only 0 and 1 are valid; 5 and -3 both
        // end as -1.
        auto layout = json(twoSpacers);
        layout.getDynamicObject()->setProperty("CurrentTab", c.first);
        TileRig restored(layout, 400, 300);
        EXPECT_EQ(tabsOf(restored).getCurrentTabIndex(), c.second) << c.first;
    }

    // Tabs sit below the bar; the tile's own title is never shown for a tab page.
    auto layout = json(twoSpacers);
    layout.getDynamicObject()->setProperty("CurrentTab", 1);
    TileRig shown(layout, 400, 300);
    auto* page = tabsOf(shown).getComponent(1);
    EXPECT_EQ(page->getParentContainerType(), FloatingTile::InTabs);
    EXPECT_FALSE(page->showsTitle());
    // The bar takes the top 24 pixels, which leaves 300 - 24 = 276 for the page.
    EXPECT_EQ(tabsOf(shown).getContainerBounds(), juce::Rectangle<int>(0, 24, 400, 276));
}

TEST(FloatingTabComponent, ANewTabsPanelHasOneEmptyTabAndFixedTabsHaveNoButtons)
{
    TileRig rig(juce::var {}, 400, 300);
    // Content made by name, not read from JSON, starts with one empty tab that is already current,
    // unlike the layouts above.
    rig.root.setNewContent("Tabs");
    auto& tabs = tabsOf(rig);
    EXPECT_EQ(tabNames(tabs).joinIntoString(","), "Empty");
    EXPECT_EQ((int) tabs.exportProperties()["CurrentTab"], 0);
    EXPECT_TRUE(tabs.getAddButton().isVisible());
    ASSERT_NE(tabs.getTabbedButtonBar().getTabButton(0), nullptr);
    // The extra component on a tab button is present only in a container that may be changed; the
    // fixed one below has none.
    EXPECT_NE(tabs.getTabbedButtonBar().getTabButton(0)->getExtraComponent(), nullptr);

    tabs.getAddButton().triggerClick();
    // triggerClick only posts the click, so the tab is added during the pumping. The new tab
    // becomes the current one.
    ASSERT_TRUE(pumpUntil([&] { return tabs.getNumTabs() == 2; }));
    EXPECT_EQ(tabs.getCurrentTabIndex(), 1);

    auto fixed = json(twoSpacers);
    fixed.getDynamicObject()->setProperty("Dynamic", false);
    TileRig still(fixed, 400, 300);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(tabsOf(still).getTabbedButtonBar().getTabButton(i)->getExtraComponent(), nullptr);

    EXPECT_FALSE(tabsOf(still).getAddButton().isVisible());
}

TEST(FloatingTabComponent, ClosingATabAsksUnlessItIsEmpty)
{
    struct Recorder
    {
        // Starts as false, which the container takes as a refusal. The hook reads it at each
        // question, so a test can change the answer between two calls.
        juce::var answer { false };
        std::vector<MessageBoxRequest> asked;
        // The lambda captures this, so the recorder must stay where it was constructed while the
        // hook is in place. It is declared last because it uses the two members above.
        ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
            asked.push_back(r);
            return answer;
        } };
    } boxes;

    TileRig rig(json(R"({"Type": "Tabs", "Content": [{"Type": "Spacer"}, {"Type": "Empty"}, {"Type": "Spacer"}]})"), 400, 300);
    auto& tabs = tabsOf(rig);

    // Index 1 is the empty page between the two spacers; after it goes, index 0 is still the first
    // spacer.
    tabs.closeTab(1);
    EXPECT_EQ(tabs.getNumTabs(), 2);
    EXPECT_TRUE(boxes.asked.empty()) << "an empty tab goes without a question";

    tabs.closeTab(0);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].title, "Delete tab");
    // The tab has no title of its own, so the question names it by its content type.
    EXPECT_EQ(boxes.asked[0].text, "Do you want to delete the tab Spacer");
    EXPECT_EQ(tabs.getNumTabs(), 2) << "cancelled";

    boxes.answer = true;
    tabs.closeTab(0);
    EXPECT_EQ(tabs.getNumTabs(), 1);
    // The layout stored no current tab, but the one that remains after closing is selected.
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
}

TEST(FloatingTabComponent, TheTabMenuRenamesExportsAndReplacesThroughTheClipboard)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    TileWindow w(json(R"({"Type": "Tabs", "CurrentTab": 0, "Content": [
                            {"Type": "Spacer", "Title": "One"}, {"Type": "Spacer", "Title": "Two"},
                            {"Type": "Spacer", "Title": "Three"}, {"Type": "Spacer", "Title": "Four"},
                            {"Type": "Spacer", "Title": "Five"}]})"),
                 600, 300);
    auto& tabs = tabsOf(w);

    // The menu of a tab, opened with the right button on it.
    {
        // Stands in for the real menu and records the ids it would show. The block ends it before
        // the commands below are run directly.
        ChoosingMenuPresenter menu(0);
        auto* button = tabs.getTabbedButtonBar().getTabButton(1);
        w.input->rightPress(w.centreOf(*button));
        ASSERT_TRUE(pumpUntil([&] { return menu.numShown == 1; }));
        // The expected list is the order on screen, which is not the numeric order: 7 stands
        // between 4 and 5.
        EXPECT_EQ(menu.getShownIds(), (juce::Array<int> { 1, 2, 3, 4, 7, 5, 6 }));
    }

    struct Recorder
    {
        // Holds text for the rename box; a void value means that the user cancelled.
        juce::var answer;
        std::vector<MessageBoxRequest> asked;
        ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
            asked.push_back(r);
            return answer;
        } };
    } boxes;

    // Rename; a cancelled rename keeps the title.
    boxes.answer = "Keys";
    tabs.performMenuItem(FloatingTabComponent::RenameTab, 1);
    // The checks read the last request only, since the recorder keeps all requests of the test in
    // one list.
    EXPECT_EQ(boxes.asked.back().title, "Enter Tab");
    EXPECT_EQ(boxes.asked.back().text, "Enter the tab name");
    EXPECT_EQ(tabNames(tabs)[1], "Keys");

    boxes.answer = juce::var();
    tabs.performMenuItem(FloatingTabComponent::RenameTab, 1);
    EXPECT_EQ(tabNames(tabs)[1], "Keys");
    // The title is checked on the page as well as on the button, because the export takes it from
    // the panel.
    EXPECT_EQ(tabs.getComponent(1)->getPanel()->getPanelTitle(), "Keys");

    // Export to the clipboard, then replace another tab with it.
    tabs.performMenuItem(FloatingTabComponent::ExportTab, 1);
    const auto copied = juce::JSON::parse(juce::SystemClipboard::getTextFromClipboard());
    EXPECT_EQ(copied["Type"].toString(), "Spacer");
    EXPECT_EQ(copied["Title"].toString(), "Keys");

    juce::SystemClipboard::copyTextToClipboard(R"({"Type": "PopupButton", "Title": "Pop", "ButtonText": "Go"})");
    // The clipboard text decides both type and title: the spacer "Three" at index 2 becomes a
    // popup button named "Pop".
    tabs.performMenuItem(FloatingTabComponent::ReplaceTab, 2);
    EXPECT_EQ(tabs.getComponent(2)->getCurrentContentType().toString(), "PopupButton");
    EXPECT_EQ(tabNames(tabs)[2], "Pop");

    juce::SystemClipboard::copyTextToClipboard("not json {");
    tabs.performMenuItem(FloatingTabComponent::ReplaceTab, 3);
    EXPECT_EQ(tabs.getComponent(3)->getCurrentContentType().toString(), "Spacer") << "invalid text changes nothing";

    // Move to front, close the others.
    tabs.performMenuItem(FloatingTabComponent::MoveToFront, 3);
    // "Four" moves from index 3 to 0 and the others keep their order, so "Keys" is now at index 2.
    // The page has to move along with its button.
    EXPECT_EQ(tabNames(tabs).joinIntoString(","), "Four,One,Keys,Pop,Five");
    EXPECT_EQ(tabs.getComponent(0)->getPanel()->getPanelTitle(), "Four");

    // Index 2 refers to the order after the move. The hook's answer is still void, so this command
    // closes the spacers without needing a yes, unlike closeTab.
    tabs.performMenuItem(FloatingTabComponent::CloseOtherTabs, 2);
    EXPECT_EQ(tabNames(tabs).joinIntoString(","), "Keys");
    EXPECT_EQ(tabs.getNumComponents(), 1);

    tabs.performMenuItem(FloatingTabComponent::CloseAllTabs, 0);
    EXPECT_EQ(tabs.getNumTabs(), 0);
    EXPECT_EQ(tabs.getNumComponents(), 0);
}

TEST(FloatingTabComponent, StepsThroughTheTabsWrappingAroundAndByItsCycleKey)
{
    auto layout = json(R"({"Type": "Tabs", "CurrentTab": 2, "CycleKeyPress": "nextTab", "Content": [
                            {"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "Spacer"}]})");
    TileRig rig(layout, 400, 300);
    auto& tabs = tabsOf(rig);
    EXPECT_EQ(tabs.getCycleKeyPress(), "nextTab");
    EXPECT_EQ(tabs.exportProperties()["CycleKeyPress"].toString(), "nextTab");

    tabs.selectNextTab();
    // With three tabs the step from index 2 goes to 0, and the step back from 0 goes to 2.
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    tabs.selectPreviousTab();
    EXPECT_EQ(tabs.getCurrentTabIndex(), 2);

    // The cycle key is a command of the window around the layout.
    struct Window : public juce::Component,
                    public TopLevelWindowWithKeyMappings
    {
        void initialiseAllKeyPresses() override
        {
            // The id "nextTab" is what ties the key to the container: it equals the layout's
            // "CycleKeyPress", which names a command and not a key.
            addShortcut("Tiles", "nextTab", "Next tab", juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0));
        }
    } window;

    window.setSize(400, 300);
    // The window takes no ownership of the root, which stays a member of the rig; that is why it
    // is taken out again by hand at the end.
    window.addAndMakeVisible(rig.root);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return rig.root.isShowing(); }));
    EXPECT_TRUE(rig.root.getWantsKeyboardFocus());

    // Ctrl+Tab is used up and wraps from index 2 to 0. Tab alone is not mapped, so the root
    // reports it as not handled.
    EXPECT_TRUE(rig.root.keyPressed(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    EXPECT_FALSE(rig.root.keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
    window.removeChildComponent(&rig.root);
    window.removeFromDesktop();
}

TEST(FloatingTabComponent, ANewCurrentTabTakesTheFocusOnceItShowsAndAGoneOneNothing)
{
    TileWindow w(json(R"({"Type": "Tabs", "CurrentTab": 0, "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}]})"), 400, 300);
    auto& tabs = tabsOf(w);
    auto* second = tabs.getComponent(1);
    ASSERT_NE(second, nullptr);

    tabs.selectNextTab();
    // The focus arrives later through the message loop. Focus anywhere in the second page or in
    // the root is accepted.
    ASSERT_TRUE(pumpUntil([&] { return second->hasKeyboardFocus(true) || w.root.hasKeyboardFocus(true); }));

    // Tabs that go before their pending focus take it with them.
    {
        // The window goes out of scope straight after the switch, while the focus change may still
        // be pending.
        TileWindow gone(json(twoSpacers), 400, 300);
        tabsOf(gone).setCurrentTabIndex(1);
    }
    // There is no check to follow: the test passes if whatever is still queued runs without
    // touching the deleted tabs.
    pumpMessages(150);
}
