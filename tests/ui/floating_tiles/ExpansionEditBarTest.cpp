/*
 * Drives the expansion bar and its two popups against a controller that starts with the expansions
 * Alpha and Beta. A choice in the selector goes to the expansion handler, and the handler's
 * notifications come back to the bar and to open popups. Many steps therefore pump messages before
 * they look at the result. Tests that click buttons or open popups need a window on a real
 * display; layout and folder rules are checked on a tile that is never shown.
 */
#include "tests/ui/floating_tiles/ExpansionTestController.h"
#include "ui/dialogs/ExpansionEditPopup.h"
#include "ui/dialogs/ExpansionHandlerPopup.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/panels/ExpansionEditBar.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
using ExpansionController = ExpansionTestController;

/** Counts the changes of the current expansion the handler announces. */
struct ChangeCounter : public ExpansionHandler::Listener
{
    void expansionListChanged(Expansion*) override {}
    void currentExpansionChanged(Expansion*) override { ++changes; }
    int changes = 0;
};

struct BarWindow
{
    BarWindow() : root(&mc, nullptr, json(R"({"Type": "ExpansionEditBar"})"))
    {
        root.setBounds(30, 30, 600, 300);
        root.addToDesktop(0);
        root.setVisible(true);
        // The tests may start clicking only when the window is really on screen.
        pumpUntil([this] { return root.isShowing(); });
    }

    ~BarWindow() { root.removeFromDesktop(); }

    // Valid as long as the root tile holds the bar named in the JSON above; the cast result is
    // dereferenced unchecked.
    ExpansionEditBar& bar() { return *dynamic_cast<ExpansionEditBar*>(root.getPanel()); }

    // Must stay declared before root: the tile takes its address on construction, and members are
    // destroyed in reverse order, so the controller outlives the tile.
    ExpansionController mc;
    FloatingTile root;
};
} // namespace

TEST(ExpansionEditBar, TheSelectorListsTheExpansionsAndSwitchesOnce)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    BarWindow w;
    auto& bar = w.bar();
    EXPECT_EQ(bar.getFixedHeightHint(), 28);
    auto& selector = bar.getSelector();
    ASSERT_EQ(selector.getNumItems(), 3);
    EXPECT_EQ(selector.getItemText(0), "No expansion");
    // Expansions count up from id 1, and the entry for none sits far above them at 4096. Id 0 is
    // not available, since JUCE uses it for "nothing selected".
    EXPECT_EQ(selector.getItemId(0), 4096);
    EXPECT_EQ(selector.getItemText(1), "Alpha");
    EXPECT_EQ(selector.getItemId(1), 1);
    EXPECT_EQ(selector.getItemId(2), 2);

    ChangeCounter counter;
    w.mc.handler.addListener(&counter);
    // The synchronous notification runs the selector's change callback at once. Pumping afterwards
    // lets any update travel back, which is when a loop between bar and handler would raise the
    // counter to 2.
    selector.setSelectedId(2, juce::sendNotificationSync);
    pumpMessages(50);
    ASSERT_NE(w.mc.handler.getCurrentExpansion(), nullptr);
    EXPECT_EQ(w.mc.handler.getCurrentExpansion()->getName(), "Beta");
    EXPECT_EQ(counter.changes, 1) << "the bar's own update sends no second change";
    EXPECT_EQ(selector.getText(), "Beta");

    // A change from elsewhere shows in the selector without a call back.
    w.mc.handler.setCurrentExpansion("Alpha");
    pumpMessages(50);
    EXPECT_EQ(selector.getText(), "Alpha");
    EXPECT_EQ(counter.changes, 2);

    selector.setSelectedId(4096, juce::sendNotificationSync);
    pumpMessages(50);
    EXPECT_EQ(w.mc.handler.getCurrentExpansion(), nullptr);
    // The counter is destroyed before the window and its handler, so it has to be taken off the
    // listener list here.
    w.mc.handler.removeListener(&counter);
}

TEST(ExpansionEditBar, ANarrowBarGivesNewTheWholeWidth)
{
    ExpansionController mc;
    FloatingTile root(&mc, nullptr, json(R"({"Type": "ExpansionEditBar"})"));
    root.setSize(40, 28);
    auto& bar = *dynamic_cast<ExpansionEditBar*>(root.getPanel());
    bar.setBounds(0, 0, 40, 28);
    EXPECT_EQ(bar.getButton("New")->getBounds(), juce::Rectangle<int>(3, 3, 28, 22));
    EXPECT_EQ(bar.getButton("Edit")->getWidth(), 0);
    EXPECT_EQ(bar.getButton("Rebuild")->getWidth(), 0);
    EXPECT_EQ(bar.getSelector().getWidth(), 2);

    bar.setBounds(0, 0, 400, 28);
    EXPECT_EQ(bar.getButton("New")->getBounds(), juce::Rectangle<int>(3, 3, 28, 22));
    EXPECT_EQ(bar.getButton("Edit")->getBounds(), juce::Rectangle<int>(369, 3, 28, 22));
    EXPECT_EQ(bar.getButton("Rebuild")->getBounds(), juce::Rectangle<int>(341, 3, 28, 22));
    // The buttons are cut off first: Edit starts at 400 - 3 - 28 = 369 and Rebuild at 369 - 28 =
    // 341. The selector keeps 14 from its neighbours, so it runs from 31 + 14 = 45 to 341 - 14 =
    // 327, which is 282 wide.
    EXPECT_EQ(bar.getSelector().getBounds(), juce::Rectangle<int>(45, 2, 282, 24));
}

TEST(ExpansionEditBar, NewExpansionsMustLieInTheExpansionFolder)
{
    ExpansionController mc;
    FloatingTile root(&mc, nullptr, json(R"({"Type": "ExpansionEditBar"})"));
    auto& bar = *dynamic_cast<ExpansionEditBar*>(root.getPanel());

    // The refused folder leaves a message and adds no entry: the three items are still none, Alpha
    // and Beta.
    bar.createNewExpansion(mc.folderRoot.getChildFile("Elsewhere"));
    EXPECT_EQ(mc.messages, juce::StringArray("Invalid location"));
    EXPECT_EQ(bar.getSelector().getNumItems(), 3);

    bar.createNewExpansion(mc.handler.getExpansionFolder().getChildFile("Gamma"));
    EXPECT_EQ(bar.getSelector().getNumItems(), 4);
}

TEST(ExpansionPopups, TheyShowTheirTablesAndCloseOnAnyHandlerNotification)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    BarWindow w;
    w.mc.handler.setCurrentExpansion("Alpha");
    pumpMessages(30);

    // triggerClick() posts a message and returns, so the popup can exist only after the pumping
    // below.
    w.bar().getButton("Edit")->triggerClick();
    pumpMessages(30);
    auto* popup = w.root.getCurrentPopup();
    ASSERT_NE(popup, nullptr);
    auto* edit = dynamic_cast<ExpansionEditPopup*>(popup->getContent());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getName(), "Edit Alpha");
    EXPECT_TRUE(edit->getMarkdownText().startsWith("### Expansion Content\n| Type | Items | Size |\n| ===== | == | == |\n"));
    EXPECT_TRUE(edit->getMarkdownText().contains("| **AudioFiles** | 1 | `0.0 MB` |\n")) << edit->getMarkdownText();
    EXPECT_TRUE(edit->getMarkdownText().contains("| **Images** | 0 | `0.0 MB` |\n"));
    EXPECT_GT(edit->getTopAreaHeight(), 0);
    EXPECT_EQ(edit->getPropertyPanel().getHeight(), edit->getTopAreaHeight());

    // Any notification of the handler closes the popup.
    w.mc.handler.setCurrentExpansion("Beta");
    // Closing takes the popup's content with it; popup and edit must not be used after this point.
    EXPECT_TRUE(pumpUntil([&] { return w.root.getCurrentPopup() == nullptr; }, 2000));

    w.bar().getButton("Rebuild")->triggerClick();
    pumpMessages(30);
    ASSERT_NE(w.root.getCurrentPopup(), nullptr);
    auto* summary = dynamic_cast<ExpansionHandlerPopup*>(w.root.getCurrentPopup()->getContent());
    ASSERT_NE(summary, nullptr);
    const auto text = summary->getMarkdownText();
    EXPECT_TRUE(text.contains("There are 2 expansions that have been initialised successfully.  \n"));
    EXPECT_TRUE(text.contains("The current expansion is: Beta\n"));
    // The current expansion is the one in bold, here Beta, which was chosen to close the first
    // popup.
    EXPECT_TRUE(text.contains("| Alpha | File-Based |\n| **Beta** | File-Based |\n")) << text;
    EXPECT_EQ(summary->getRefreshButton().getBounds(), juce::Rectangle<int>(10, 10, 160, 30));
    EXPECT_EQ(summary->getWidth(), 500);

    // An empty name clears the current expansion, and this counts as a notification too.
    w.mc.handler.setCurrentExpansion(juce::String());
    EXPECT_TRUE(pumpUntil([&] { return w.root.getCurrentPopup() == nullptr; }, 2000));
}

TEST(ExpansionPopups, WithoutACurrentExpansionTheEditPopupStaysEmpty)
{
    ExpansionController mc;
    ExpansionEditPopup popup(&mc);
    // rebuild() is called directly, without a bar or window. With nothing to edit it keeps the
    // general name and a size of 0, whereas the summary below still has text to show.
    popup.rebuild();
    EXPECT_EQ(popup.getName(), "Edit expansion");
    EXPECT_EQ(popup.getWidth(), 0);
    EXPECT_EQ(popup.getHeight(), 0);
    EXPECT_TRUE(popup.getMarkdownText().isEmpty());

    ExpansionHandlerPopup summary(&mc);
    summary.rebuild();
    EXPECT_TRUE(summary.getMarkdownText().contains("The current expansion has not been set\n"));
}
