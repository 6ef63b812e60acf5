/*
 * Exercises the two table panels, one listing learnt MIDI controllers and the other macro
 * connections, through the table base they share. The fixture supplies a controller with a
 * two-band equaliser; tests create assignments or connections on it, open a tile and edit through
 * the panel. Results are read back from the automation handler or the macro data, so an edit has
 * to reach the model and not just the cell. Tests that click, focus or type put the tile on the
 * desktop first. One test holds the processing lock from a second thread to show that edits wait
 * for it.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/effects/CurveEq.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/FrontendMacroPanel.h"
#include "ui/floating_tiles/panels/MidiLearnPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mivo::test
{
namespace
{
using T = TableFloatingTileBase;

/** An equaliser "EQ" with two bands, whose attributes the assignments and macros drive. */
struct TableRig : public ::testing::Test
{
    TableRig()
    {
        eq = new CurveEq(&mc, "EQ");
        mc.root.chains.fxChain.getHandler()->add(eq, nullptr);
        // The second band is needed because some tests address attributes at BandOffset, which
        // belong to it.
        eq->addFilterBand(200.0, 1.0);
        eq->addFilterBand(2000.0, 1.0);
    }

    ~TableRig() override
    {
        // A test deletes its tiles itself: only those still alive are taken off the desktop.
        for (auto& t : tiles)
            if (t != nullptr)
                t->removeFromDesktop();
    }

    // The caller owns the returned tile. Only tiles put on screen are remembered for the clean-up,
    // and the call returns once such a tile is showing, so that input and focus can work on it.
    std::unique_ptr<FloatingTile> makeTile(const char* json, bool onScreen = false)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(juce::String(json)));
        t->setSize(500, 300);

        if (onScreen)
        {
            t->addToDesktop(0);
            t->setVisible(true);
            pumpUntil([&] { return t->isShowing(); });
            tiles.push_back(t.get());
        }

        return t;
    }

    template <class P>
    static P* panelOf(FloatingTile& t)
    {
        auto* p = dynamic_cast<P*>(t.getPanel());
        // ASSERT_NE cannot be used in a function that returns a value, so a wrong panel type is
        // reported here and the null pointer still goes back to the caller.
        EXPECT_NE(p, nullptr);
        return p;
    }

    // Runs a whole learn cycle: the attribute is armed with its range, then completed as if
    // controller cc had moved. Each call adds one assignment at the end of the handler's list.
    void learn(int cc, int attribute, juce::NormalisableRange<double> range)
    {
        auto& h = mc.getMidiControllerAutomationHandler();
        h.startLearning(eq, attribute, range, -1);
        h.completeLearning(cc);
    }

    // Joins the first two cells with a bar, so a row without a connection reads as "|".
    static juce::String columnText(T& table, int row)
    {
        return table.getCellText(row, T::IndexColumn) + "|" + table.getCellText(row, T::ParameterColumn);
    }

    ModuleTestController mc;
    CurveEq* eq = nullptr;
    // Safe pointers, because the tests own the tiles and may delete them before the fixture goes.
    std::vector<juce::Component::SafePointer<FloatingTile>> tiles;
};

TEST_F(TableRig, MidiLearnRowsFollowControllerOrderThenListOrder)
{
    auto tile = makeTile(R"({"Type": "MidiLearnPanel"})");
    auto* p = panelOf<MidiLearnPanel>(*tile);
    EXPECT_EQ(p->getNumRows(), 0);
    EXPECT_EQ(p->getName(), "MIDI Control List");
    EXPECT_EQ(p->getNumProperties(), 7);

    // Learnt in the order 7, 1, 7. The table sorts by controller number and keeps the learnt order
    // within one number, so CC 1 comes first, then Gain, then the second band's Q.
    learn(7, CurveEq::Gain, { -18.0, 18.0 });
    learn(1, CurveEq::Freq, { 20.0, 20000.0 });
    learn(7, CurveEq::Q + CurveEq::BandOffset, { 0.3, 8.0 });

    ASSERT_EQ(p->getNumRows(), 3);
    EXPECT_EQ(columnText(*p, 0), "1|Freq");
    EXPECT_EQ(columnText(*p, 1), "7|Gain");
    EXPECT_EQ(columnText(*p, 2), "7|" + eq->getIdentifierForParameterIndex(CurveEq::Q + CurveEq::BandOffset).toString());
    // The range columns hold sliders and give no text.
    EXPECT_EQ(p->getCellText(0, T::MinColumn), "");
    EXPECT_EQ(p->getFullRange(1).start, -18.0);
    EXPECT_TRUE(p->isValidRow(2));
    EXPECT_FALSE(p->isValidRow(3));
    EXPECT_FALSE(p->isValidRow(-1));

    // Rows without a connection read as empty.
    EXPECT_EQ(p->getRange(9).start, 0.0);
    EXPECT_EQ(p->getRange(9).end, 1.0);
    EXPECT_FALSE(p->isInverted(9));
    EXPECT_EQ(p->getCellText(-4, T::IndexColumn), "");
}

TEST_F(TableRig, MidiLearnEditsReplaceTheAssignmentsRangeAndNeverCrossTheEnds)
{
    auto tile = makeTile(R"({"Type": "MidiLearnPanel"})");
    auto* p = panelOf<MidiLearnPanel>(*tile);
    learn(3, CurveEq::Gain, { -12.0, 12.0 });
    auto& h = mc.getMidiControllerAutomationHandler();

    struct Case
    {
        int column;
        double value, shown, start, end;
    };

    // Min at or above the max is refused and shows the max; Max at or below the min shows the min.
    const Case cases[] = {
        { T::MinColumn, -6.0, -6.0, -6.0, 12.0 },
        { T::MinColumn, 12.0, 12.0, -6.0, 12.0 },
        { T::MinColumn, 15.0, 12.0, -6.0, 12.0 },
        { T::MaxColumn, 3.0, 3.0, -6.0, 3.0 },
        { T::MaxColumn, -6.0, -6.0, -6.0, 3.0 },
        { T::MaxColumn, -9.0, -6.0, -6.0, 3.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(p->setRangeValue(0, c.column, c.value), c.shown) << c.column << " " << c.value;
        const auto stored = h.getAssignment(0).range;
        EXPECT_EQ(stored.start, c.start) << c.column << " " << c.value;
        EXPECT_EQ(stored.end, c.end) << c.column << " " << c.value;
    }

    p->setInverted(0, true);
    EXPECT_TRUE(h.getAssignment(0).inverted);
    EXPECT_TRUE(p->isInverted(0));

    // Other columns and rows without a connection store nothing.
    EXPECT_EQ(p->setRangeValue(0, T::InvertedColumn, 5.0), 5.0);
    EXPECT_EQ(p->setRangeValue(4, T::MinColumn, 5.0), 5.0);
    EXPECT_EQ(h.getAssignment(0).range.start, -6.0);
}

TEST_F(TableRig, MidiLearnEditsWaitForTheAudioLockRatherThanWriteUnderARunningBlock)
{
    auto tile = makeTile(R"({"Type": "MidiLearnPanel"})");
    auto* p = panelOf<MidiLearnPanel>(*tile);
    learn(3, CurveEq::Gain, { -12.0, 12.0 });

    // A "block" holds the processing lock; the edit may only land once it let go.
    std::atomic<bool> locked { false }, released { false };
    std::thread block([&] {
        const juce::ScopedLock sl(mc.getLock());
        locked = true;
        juce::Thread::sleep(50);
        // Set while the lock is still held, so an edit that really waited for the lock must find
        // it true.
        released = true;
    });

    // Without this wait the edit could take the lock before the block does, and the test would
    // prove nothing.
    while (! locked)
        juce::Thread::yield();

    EXPECT_EQ(p->setRangeValue(0, T::MinColumn, -3.0), -3.0);
    EXPECT_TRUE(released.load()) << "the range was replaced while the block still ran";
    p->setInverted(0, true);
    // The thread uses the two flags by reference and has to end before they go out of scope;
    // destroying a joinable std::thread would also terminate the program.
    block.join();

    const auto a = mc.getMidiControllerAutomationHandler().getAssignment(0);
    EXPECT_EQ(a.range.start, -3.0);
    EXPECT_EQ(a.range.end, 12.0);
    EXPECT_TRUE(a.inverted);
}

TEST_F(TableRig, MidiLearnTableIsEditedByItsCellsAndTheDeleteKey)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    learn(1, CurveEq::Freq, { 20.0, 20000.0 });
    learn(7, CurveEq::Gain, { -18.0, 18.0 });

    auto tile = makeTile(R"({"Type": "MidiLearnPanel"})", true);
    auto* p = panelOf<MidiLearnPanel>(*tile);
    auto& table = p->getTable();
    // Makes the table create its row components now; getCellComponent below needs them to exist.
    table.updateContent();
    auto& h = mc.getMidiControllerAutomationHandler();

    // The first column is as wide as its title plus 20 pixels and does not stretch.
    auto& header = table.getHeader();
    EXPECT_EQ(header.getColumnWidth(T::IndexColumn), juce::Font(13.0f).getStringWidth("CC #") + 20);
    EXPECT_EQ(header.getColumnWidth(T::InvertedColumn), 70);
    EXPECT_EQ(header.getColumnName(T::ParameterColumn), "Parameter");
    EXPECT_GT(header.getColumnWidth(T::ParameterColumn), 70) << "the parameter column takes the rest";

    // The assignments were learnt in ascending controller order, so row 1 of the table is also
    // index 1 in the handler.
    auto* button = dynamic_cast<T::InvertedButton*>(table.getCellComponent(T::InvertedColumn, 1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->button.getButtonText(), "Normal");
    EXPECT_EQ(button->button.getTooltip(), "Invert the range of the macro control for this parameter.");

    PeerEvents input(*tile);
    input.click(input.centreOf(button->button));
    EXPECT_TRUE(h.getAssignment(1).inverted);
    EXPECT_EQ(button->button.getButtonText(), "Inverted");

    auto* maxSlider = dynamic_cast<T::ValueSliderColumn*>(table.getCellComponent(T::MaxColumn, 1));
    ASSERT_NE(maxSlider, nullptr);
    EXPECT_EQ(maxSlider->slider.getMinimum(), -18.0);
    EXPECT_EQ(maxSlider->slider.getValue(), 18.0);
    // The synchronous notification runs the edit before setValue returns. -30 is limited to the
    // slider's minimum of -18, which equals the range's start, so the new maximum is refused and
    // the stored end stays at 18.
    maxSlider->slider.setValue(-30.0, juce::sendNotificationSync);
    EXPECT_EQ(maxSlider->slider.getValue(), -18.0) << "the slider goes back to the minimum";
    EXPECT_EQ(h.getAssignment(1).range.end, 18.0);
    maxSlider->slider.setValue(6.0, juce::sendNotificationSync);
    EXPECT_EQ(h.getAssignment(1).range.end, 6.0);

    // Delete removes the selected row's assignment and the table shrinks.
    table.selectRow(0);
    table.grabKeyboardFocus();
    // The delete key goes to the focused component, so the table must have the focus before the
    // key is sent.
    pumpUntil([&] { return table.hasKeyboardFocus(true); });
    input.key(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_EQ(h.getNumAssignments(), 1);
    EXPECT_EQ(table.getNumRows(), 1);
    EXPECT_EQ(columnText(*p, 0), "7|Gain");

    const auto image = tile->createComponentSnapshot(tile->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getWidth(), 500);
}

TEST_F(TableRig, MacroTableIsEmptyAndSaysSoUntilTheInterfaceNamesItsMacros)
{
    // The connection exists from the start, so an empty table comes from the macros not being
    // named and not from a lack of data.
    mc.root.connectParameter(2, "EQ", CurveEq::Gain, "Low Gain", { -18.0, 18.0 });

    // The tile goes on the desktop only where there is one; the checks on the row count run either
    // way.
    auto tile = makeTile(R"({"Type": "FrontendMacroPanel"})", hasDisplay());
    auto* p = panelOf<FrontendMacroPanel>(*tile);
    EXPECT_EQ(p->getName(), "Macro Edit Table");
    EXPECT_FALSE(p->macrosEnabled());
    EXPECT_EQ(p->getNumRows(), 0);
    EXPECT_FALSE(p->isValidRow(0));

    if (hasDisplay())
    {
        // The notice is drawn in its red over the transparent table.
        const auto image = tile->createComponentSnapshot(tile->getLocalBounds(), true, 1.0f);
        int red = 0;

        // Counts pixels whose red exceeds green by more than 40, which leaves out grey and white.
        // Twenty is a low bar that does not depend on the font.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                red += image.getPixelAt(x, y).getRed() > image.getPixelAt(x, y).getGreen() + 40 ? 1 : 0;

        EXPECT_GT(red, 20);
    }
}

TEST_F(TableRig, MacroRowsRunMacroByMacroAndEditTheConnection)
{
    // Switches the rows on. The test before this one leaves the flag alone and gets an empty
    // table.
    mc.getMacroManager().macrosNamed.store(true);
    mc.root.getMacroControlData(0)->setMacroName("Tone");
    mc.root.getMacroControlData(3)->setMacroName("Width");
    // Macro 3 is connected first on purpose: its row still comes last, since rows follow the macro
    // index and then the order of connection.
    mc.root.connectParameter(3, "EQ", CurveEq::Q, "Q", { 0.3, 8.0 });
    mc.root.connectParameter(0, "EQ", CurveEq::Gain, "Gain", { -18.0, 18.0 });
    mc.root.connectParameter(0, "EQ", CurveEq::Freq, "Freq", { 20.0, 20000.0 });

    auto tile = makeTile(R"({"Type": "FrontendMacroPanel"})");
    auto* p = panelOf<FrontendMacroPanel>(*tile);
    ASSERT_EQ(p->getNumRows(), 3);
    EXPECT_EQ(columnText(*p, 0), "Tone|Gain");
    EXPECT_EQ(columnText(*p, 1), "Tone|Freq");
    EXPECT_EQ(columnText(*p, 2), "Width|Q");
    EXPECT_EQ(p->getFullRange(2).end, 8.0);

    // Row 1 is the second connection of macro 0, the Freq one.
    auto* c = mc.root.getMacroControlData(0)->getParameter(1);
    EXPECT_EQ(p->setRangeValue(1, T::MinColumn, 100.0), 100.0);
    EXPECT_EQ(c->getParameterRange().start, 100.0);
    // 50 lies below the minimum of 100 just set, so the edit is refused, the minimum is returned
    // for display and the end stays at 20000.
    EXPECT_EQ(p->setRangeValue(1, T::MaxColumn, 50.0), 100.0);
    EXPECT_EQ(c->getParameterRange().end, 20000.0);

    p->setInverted(1, true);
    EXPECT_TRUE(c->isInverted());

    // Delete removes the connection from its macro.
    p->deleteKeyPressed(0);
    EXPECT_EQ(mc.root.getMacroControlData(0)->getNumParameters(), 1);
    ASSERT_EQ(p->getNumRows(), 2);
    EXPECT_EQ(columnText(*p, 0), "Tone|Freq");

    // A connection removed elsewhere leaves an empty row until the list is rebuilt.
    mc.root.getMacroControlData(3)->removeParameter(0, juce::dontSendNotification);
    // These reads come before getNumRows because that call already gives the new count; until then
    // row 1 still stands for the removed connection.
    EXPECT_EQ(columnText(*p, 1), "|");
    EXPECT_EQ(p->getRange(1).end, 1.0);
    EXPECT_FALSE(p->isInverted(1));
    EXPECT_EQ(p->getNumRows(), 1);
}

TEST_F(TableRig, ImportSetsTheTableLookAndKeepsTheFirstColumnWidth)
{
    auto tile = makeTile(R"({"Type": "MidiLearnPanel", "FontSize": 30, "ColourData": {"itemColour1": "ff112233"}})");
    auto* p = panelOf<MidiLearnPanel>(*tile);
    EXPECT_EQ(p->getTableFont().getHeight(), 30.0f);
    // The width is measured in a 13 pixel font although the layout asks for 30, so FontSize
    // changes the rows and leaves the header alone.
    EXPECT_EQ(p->getTable().getHeader().getColumnWidth(T::IndexColumn), juce::Font(13.0f).getStringWidth("CC #") + 20);
    EXPECT_EQ(p->getTable().getHeaderHeight(), 22);

    // The panel's defaults are the table's half-white look on a transparent background.
    auto plain = makeTile(R"({"Type": "FrontendMacroPanel"})");
    auto* m = panelOf<FrontendMacroPanel>(*plain);
    EXPECT_EQ(m->getPanelColour(FloatingTileContent::bgColour), juce::Colours::transparentBlack);
    EXPECT_EQ(m->getPanelColour(FloatingTileContent::textColour), juce::Colour(0x80ffffff));
    EXPECT_EQ(m->getTable().getHeader().getColumnWidth(T::IndexColumn), juce::Font(13.0f).getStringWidth("Source") + 20);
    EXPECT_FALSE(juce::JSON::toString(m->exportProperties()).contains("ColourData\": {\"bg")) << "defaults are not written";
}
} // namespace
} // namespace mivo::test
