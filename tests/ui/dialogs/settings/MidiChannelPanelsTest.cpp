/*
 * Checks two MIDI list panels inside a real floating tile: the channel panel against the root
 * chain's channel filter, and the source panel in its empty state. PanelWindow builds the
 * controller and a tile from JSON, and puts the tile on the desktop only if the test has to click.
 * Channel entries are shifted against the filter's switches: entry 0 is switch 16, and entry n is
 * switch n - 1.
 */
#include "common/TestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/settings/MidiChannelPanel.h"
#include "ui/dialogs/settings/MidiSourcePanel.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::var layout(const char* text)
{
    return juce::JSON::parse(juce::String(text));
}

/** A tile with a real root chain, shown on the desktop. */
struct PanelWindow
{
    explicit PanelWindow(const char* json, bool show = true) : root(&mc, nullptr, layout(json))
    {
        root.setSize(260, 500);

        // Tests without clicks stop here and need no display. Input stays null, which tells the
        // destructor there is nothing to take off the desktop.
        if (! show)
            return;

        EXPECT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
        root.setTopLeftPosition(30, 30);
        root.addToDesktop(0);
        root.setVisible(true);
        pumpUntil([this] { return root.isShowing(); });
        input = std::make_unique<PeerEvents>(root);
    }

    ~PanelWindow()
    {
        if (input != nullptr)
            root.removeFromDesktop();
    }

    template <class T>
    T* panel()
    {
        // An ASSERT cannot be used in a function that returns a value, so callers have to check
        // for null themselves before going on.
        auto* p = dynamic_cast<T*>(root.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    // Declared before root, which gets its address on construction and has to be destroyed first.
    RootController mc;
    FloatingTile root;
    std::unique_ptr<PeerEvents> input;
};
} // namespace

TEST(MidiChannelPanel, ShowsTheRootFilterAndAClickChangesOnlyThatChannel)
{
    // The panel reads the filter when it is made.
    PanelWindow shown(R"({"Type": "Spacer"})");
    // Switches 16, 2 and 4 belong to the entries 0, 3 and 5 checked below.
    shown.mc.root.setChannelSwitch(16, true);
    shown.mc.root.setChannelSwitch(2, false);
    shown.mc.root.setChannelSwitch(4, true);
    shown.root.setNewContent("MidiChannelList");
    pumpMessages(50);

    auto* panel = shown.panel<MidiChannelPanel>();
    ASSERT_NE(panel, nullptr);
    auto& list = panel->getList();
    ASSERT_EQ(list.getNumButtons(), 17);
    EXPECT_EQ(list.getButton(0)->getButtonText(), "All Channels");
    EXPECT_EQ(list.getButton(16)->getButtonText(), "Channel 16");
    EXPECT_TRUE(list.getButton(0)->getToggleState());
    EXPECT_FALSE(list.getButton(3)->getToggleState());
    EXPECT_TRUE(list.getButton(5)->getToggleState());

    const auto before = shown.mc.root.getActiveChannelData();

    // Entry 16 is the last one: scroll it into view and click it.
    panel->getViewport().setViewPosition(0, list.getHeight());
    pumpMessages(20);
    auto* b = list.getButton(16);
    ASSERT_TRUE(b->isShowing());
    shown.input->click(shown.root.getLocalPoint(b, b->getLocalBounds().getCentre()).toFloat());

    EXPECT_TRUE(pumpUntil([&] { return shown.mc.root.getChannelSwitch(15); }, 2000));

    // Compares with the state taken before the click; only switch 15, which entry 16 controls, may
    // differ.
    for (int i = 0; i < 17; ++i)
        if (i != 15)
            EXPECT_EQ(shown.mc.root.getChannelSwitch(i), before[(size_t) i]) << i;

    // Entry 0 is the all-channels switch.
    panel->toggleButtonWasClicked(&list, 0, false);
    // With the all-channels switch off, the single switches decide. isChannelEnabled counts from
    // 1: channel 3 is switch 2, turned off above, and channel 16 is switch 15, just turned on.
    EXPECT_FALSE(shown.mc.root.getChannelSwitch(16));
    EXPECT_FALSE(shown.mc.root.isChannelEnabled(3));
    EXPECT_TRUE(shown.mc.root.isChannelEnabled(16));
}

TEST(MidiChannelPanel, LayoutFollowsTheTileAndItsColours)
{
    PanelWindow w(R"({"Type": "MidiChannelList"})", false);
    auto* panel = w.panel<MidiChannelPanel>();
    ASSERT_NE(panel, nullptr);

    EXPECT_TRUE(panel->wantsTitleBar());
    EXPECT_EQ(panel->getPanelColour(FloatingTileContent::bgColour), juce::Colour(0xff000000));
    EXPECT_EQ(panel->getPanelColour(FloatingTileContent::textColour), juce::Colour(0xffffffff));

    panel->setSize(260, 300);
    const int top = w.root.showsTitle() ? 18 : 0;
    // The margin is 5 on each side. With a title the top moves from 5 to 23 and the height shrinks
    // from 290 to 272, so the bottom stays at 295.
    EXPECT_EQ(panel->getViewport().getBounds(), juce::Rectangle<int>(5, 5 + top, 250, 290 - top));
    EXPECT_EQ(panel->getList().getWidth(), 260 - panel->getViewport().getScrollBarThickness() - 5);
    EXPECT_EQ(panel->getList().getListLookAndFeel().textColour, juce::Colour(0xffffffff));
    // Beside a vertical bar the viewport shows 250 pixels less the bar, but the list is 255 less
    // the bar, so the horizontal bar has to be switched off.
    EXPECT_FALSE(panel->getViewport().isHorizontalScrollBarShown());
}

TEST(MidiChannelPanel, AFoldedTileGivesTheViewportNoSize)
{
    PanelWindow w(R"({"Type": "MidiChannelList", "LayoutData": {"Folded": 1}})", false);
    auto* panel = w.panel<MidiChannelPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(w.root.isFolded());

    panel->setSize(260, 300);
    EXPECT_EQ(panel->getViewport().getWidth(), 0);
    EXPECT_EQ(panel->getViewport().getHeight(), 0);
}

TEST(MidiSourcePanel, StaysEmptyWhileItsCheckRuns)
{
    PanelWindow w(R"({"Type": "MidiSources"})", false);
    auto* panel = w.panel<MidiSourcePanel>();
    ASSERT_NE(panel, nullptr);

    EXPECT_FALSE(panel->wantsTitleBar());
    EXPECT_EQ(panel->getList().getNumButtons(), 0);
    EXPECT_TRUE(panel->getList().isTimerRunning());
    EXPECT_EQ(panel->getList().getTimerInterval(), 4000);

    // Called directly, so the test does not have to wait 4000 ms for the timer.
    panel->periodicCheckCallback(&panel->getList());
    EXPECT_EQ(panel->getList().getNumButtons(), 0);
    EXPECT_EQ(panel->getNumEntries(), 0);

    // A click on an entry that names no device changes nothing.
    panel->toggleButtonWasClicked(&panel->getList(), 3, true);
}
