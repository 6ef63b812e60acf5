/*
 * Checks a list of toggle buttons on its own and as the editor of a bit mask setting. A click
 * travels from the window system through the list to its listener, as an entry index and the new
 * state, while setValue changes a button silently. The property component turns such calls into
 * bits of a shared juce::Value and reads that value back on refresh.
 */
#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/settings/ToggleButtonList.h"
#include "ui/dialogs/settings/ToggleButtonListPropertyComponent.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct RecordingListener : public ToggleButtonList::Listener
{
    void toggleButtonWasClicked(ToggleButtonList*, int index, bool value) override { clicks.push_back({ index, value }); }
    void periodicCheckCallback(ToggleButtonList*) override { ++checks; }

    std::vector<std::pair<int, bool>> clicks;
    int checks = 0;
};

/** The list on the desktop, so that clicks go through the window system. */
struct ListWindow
{
    explicit ListWindow(const juce::StringArray& names) : list(names, &listener)
    {
        EXPECT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
        list.setTopLeftPosition(40, 40);
        list.addToDesktop(0);
        list.setVisible(true);
        pumpUntil([this] { return list.isShowing(); });
        input = std::make_unique<PeerEvents>(list);
    }

    ~ListWindow() { list.removeFromDesktop(); }

    void clickEntry(int index)
    {
        // The list itself is the desktop window and the buttons are its children, so their bounds
        // already are window coordinates.
        input->click(list.getButton(index)->getBounds().getCentre().toFloat());
        input->waitOutDoubleClick();
    }

    // Declared before list, which gets its address on construction and is destroyed first.
    RecordingListener listener;
    ToggleButtonList list;
    std::unique_ptr<PeerEvents> input;
};
} // namespace

TEST(ToggleButtonList, EntriesAreStackedTwentyEightPixelsApart)
{
    RecordingListener l;

    ToggleButtonList empty({}, &l);
    EXPECT_EQ(empty.getNumButtons(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    EXPECT_EQ(empty.getWidth(), 250);

    ToggleButtonList list({ "A", "B", "C" }, &l);
    // Three rows of 28 pixels make 84. A button fills 26 of its row, which leaves a gap of 2.
    EXPECT_EQ(list.getHeight(), 84);

    for (int i = 0; i < 3; ++i)
    {
        auto* b = list.getButton(i);
        EXPECT_EQ(b->getY(), 28 * i);
        EXPECT_EQ(b->getHeight(), 26);
        EXPECT_EQ(b->getWidth(), 250);
        EXPECT_EQ(b->findColour(juce::ToggleButton::textColourId), juce::Colours::white);
    }

    EXPECT_EQ(list.getButton(1)->getButtonText(), "B");

    // A rebuild keeps the width.
    list.setSize(300, list.getHeight());
    list.rebuildList({ "X", "Y" });
    EXPECT_EQ(list.getNumButtons(), 2);
    EXPECT_EQ(list.getHeight(), 56);
    EXPECT_EQ(list.getButton(1)->getWidth(), 300);
}

TEST(ToggleButtonList, SetValueChangesTheStateWithoutTellingTheListener)
{
    RecordingListener l;
    ToggleButtonList list({ "A", "B" }, &l);

    list.setValue(1, true);
    EXPECT_TRUE(list.getButton(1)->getToggleState());
    // An index past either end is ignored and not clamped, so -1 must not tick entry 0.
    list.setValue(5, true);
    list.setValue(-1, true);
    EXPECT_FALSE(list.getButton(0)->getToggleState());
    EXPECT_TRUE(l.clicks.empty());

    juce::Font f(20.0f);
    list.setColourAndFont(juce::Colours::red, f);
    EXPECT_EQ(list.getListLookAndFeel().textColour, juce::Colours::red);
    EXPECT_EQ(list.getListLookAndFeel().f.getHeight(), 20.0f);
    EXPECT_EQ(&list.getLookAndFeel(), &list.getListLookAndFeel());
}

TEST(ToggleButtonList, AClickReportsTheEntryAndItsNewState)
{
    ListWindow w({ "A", "B", "C" });

    // clickEntry waits after each click, so the two on entry 2 count separately and switch it on
    // and off again.
    w.clickEntry(2);
    w.clickEntry(2);
    w.clickEntry(0);

    const std::vector<std::pair<int, bool>> expected { { 2, true }, { 2, false }, { 0, true } };
    EXPECT_EQ(w.listener.clicks, expected);
}

TEST(ToggleButtonList, TheTimerCallsThePeriodicCheck)
{
    RecordingListener l;
    ToggleButtonList list({ "A" }, &l);
    EXPECT_FALSE(list.isTimerRunning()) << "the owner starts it";

    list.startTimer(10);
    // Two calls show that the timer repeats and does not fire just once.
    EXPECT_TRUE(pumpUntil([&] { return l.checks >= 2; }, 2000));
}

TEST(ToggleButtonListPropertyComponent, EditsABitMaskSetting)
{
    // Bit n belongs to entry n: 5 is binary 101, so entries 0 and 2 are on.
    juce::Value v(juce::var((juce::int64) 5));
    ToggleButtonListPropertyComponent p("Inputs", v, { "One", "Two", "Three", "Four" });

    EXPECT_EQ(p.getPreferredHeight(), 112);
    EXPECT_TRUE(p.getList().getButton(0)->getToggleState());
    EXPECT_FALSE(p.getList().getButton(1)->getToggleState());
    EXPECT_TRUE(p.getList().getButton(2)->getToggleState());

    // Entry 2 off: 5 becomes 1.
    p.toggleButtonWasClicked(&p.getList(), 2, false);
    EXPECT_EQ((juce::int64) v.getValue(), 1);

    // Entry 3 is worth 8, and 1 + 8 = 9.
    p.toggleButtonWasClicked(&p.getList(), 3, true);
    EXPECT_EQ((juce::int64) v.getValue(), 9);

    // A change from elsewhere shows after a refresh; 0 shows everything off.
    v = juce::var((juce::int64) 0);
    // The assignment writes into the value the component shares; refresh then brings the buttons
    // in line with it.
    p.refresh();

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(p.getList().getButton(i)->getToggleState()) << i;

    v = juce::var((juce::int64) 2);
    p.refresh();
    EXPECT_TRUE(p.getList().getButton(1)->getToggleState());
}

TEST(ToggleButtonListPropertyComponent, ANegativeValueKeepsItsSign)
{
    // The bits are those of the magnitude: 3 is binary 11, so entries 0 and 1 are on. In two's
    // complement, -3 would have bit 1 clear.
    juce::Value v(juce::var((juce::int64) -3));
    ToggleButtonListPropertyComponent p("Inputs", v, { "One", "Two", "Three" });

    EXPECT_TRUE(p.getList().getButton(0)->getToggleState());
    EXPECT_TRUE(p.getList().getButton(1)->getToggleState());

    p.toggleButtonWasClicked(&p.getList(), 2, true);
    // Entry 2 adds 4 to the magnitude, 3 + 4 = 7, and the minus sign is kept.
    EXPECT_EQ((juce::int64) v.getValue(), -7);

    // The smallest int64 has no positive counterpart, so plain negation cannot give its magnitude.
    // That magnitude is 2 to the power of 63, with bit 0 clear, so entry 0 must be off.
    v = juce::var(std::numeric_limits<juce::int64>::min());
    p.refresh();
    EXPECT_FALSE(p.getList().getButton(0)->getToggleState());
}
