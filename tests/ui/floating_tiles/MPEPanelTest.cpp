/*
 * Runs the MPE panel inside a tile rig and checks that its rows follow the modulator assignments
 * held in the controller's MPEData. The tests change that shared data object and never tell the
 * panel directly; they then pump the message loop until the panel shows the expected rows or mode.
 * A modulator must outlive its tests' use of it, except where deleting it is the step under test.
 * Drawing is checked by reading single pixels from a snapshot.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/MPEModulator.h"
#include "ui/floating_tiles/panels/MPEPanel.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
MPEData& mpeOf(TileRig& rig)
{
    return rig.mc.getMidiControllerAutomationHandler().getMPEData();
}

std::unique_ptr<MPEModulator> makeModulator(TileRig& rig, const char* id)
{
    return std::make_unique<MPEModulator>(&rig.mc, id, 4, Modulation::GainMode);
}

// Joining the names lets one string comparison check their number, order and spelling. No rows
// give an empty string, which the reset step below waits for.
juce::String rowsOf(const MPEPanel& p)
{
    return p.getRowNames().joinIntoString("|");
}
} // namespace

TEST(MPEPanel, ALayoutNamingTheTypeGetsThePanelAndKeepsItsType)
{
    TileRig rig(json(R"({"Type": "MPEPanel", "Title": "Gestures"})"), 300, 200);
    auto* panel = rootPanelOf<MPEPanel>(rig);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(panel->getPanelTypeId().toString(), "MPEPanel");
    const auto exported = panel->exportProperties();
    EXPECT_EQ(exported["Type"].toString(), "MPEPanel");
    EXPECT_EQ(exported["Title"].toString(), "Gestures");
    EXPECT_TRUE(panel->getRowNames().isEmpty());
}

TEST(MPEPanel, TheRowsFollowTheAssignmentsOfTheMpeData)
{
    TileRig rig(json(R"({"Type": "MPEPanel"})"), 300, 200);
    auto* panel = rootPanelOf<MPEPanel>(rig);
    ASSERT_NE(panel, nullptr);

    // The row text comes from the id: the MPE ending is dropped and the words are split, so
    // FilterSlideMPE shows as Filter Slide.
    auto press = makeModulator(rig, "PressMPE");
    auto slide = makeModulator(rig, "FilterSlideMPE");
    auto glide = makeModulator(rig, "GlideMPE");
    auto& data = mpeOf(rig);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* rows;
    };

    // The steps build on each other and must stay in this order: each row string is the state left
    // by all changes so far. Step four deletes a modulator that is still assigned, so its row has
    // to vanish without an unassign call.
    const Step steps[] = {
        { "two assigned", [&] { data.assignModulator(press.get(), juce::sendNotification); data.assignModulator(slide.get(), juce::sendNotification); }, "Press|Filter Slide" },
        { "a third one", [&] { data.assignModulator(glide.get(), juce::sendNotification); }, "Press|Filter Slide|Glide" },
        { "the first leaves", [&] { data.unassignModulator(press.get()); }, "Filter Slide|Glide" },
        { "an assigned modulator is deleted", [&] { slide.reset(); }, "Glide" },
        { "the state is reset", [&] { data.resetState(); }, "" },
    };

    for (const auto& s : steps)
    {
        s.change();
        EXPECT_TRUE(pumpUntil([&] { return rowsOf(*panel) == s.rows; })) << s.what << ": " << rowsOf(*panel);
        EXPECT_EQ(panel->getList().getModel()->getNumRows(), panel->getRowNames().size()) << s.what;
    }

    // A panel made later reads what has landed already, also without a notification.
    data.assignModulator(press.get(), juce::dontSendNotification);
    FloatingTile second(&rig.mc, nullptr, json(R"({"Type": "MPEPanel"})"));
    auto* secondPanel = dynamic_cast<MPEPanel*>(second.getPanel());
    ASSERT_NE(secondPanel, nullptr);
    EXPECT_EQ(rowsOf(*secondPanel), "Press");
}

TEST(MPEPanel, RowsShowWhetherMpeModeIsOnInTheirMark)
{
    TileWindow w(json(R"({"Type": "MPEPanel", "ColourData": {"bgColour": "ff000000", "itemColour1": "ff00ff00",
                                                              "itemColour2": "ff202020", "textColour": "ffffffff"}})"),
                 240, 120);
    auto* panel = dynamic_cast<MPEPanel*>(w.root.getPanel());
    ASSERT_NE(panel, nullptr);

    auto gesture = makeModulator(w, "StrokeMPE");
    mpeOf(w).assignModulator(gesture.get(), juce::sendNotification);
    ASSERT_TRUE(pumpUntil([&] { return rowsOf(*panel) == "Stroke"; }));

    // The list's origin is converted to root coordinates because the snapshot covers the whole
    // window. Three pixels in and half a row down lies in the first row's mark, so a row must
    // exist before this is called.
    const auto markPixel = [&] {
        auto image = w.snapshot();
        const auto origin = w.root.getLocalPoint(&panel->getList(), juce::Point<int>(0, 0));
        return image.getPixelAt(origin.x + 3, origin.y + MPEPanel::rowHeight / 2);
    };

    EXPECT_FALSE(panel->isMpeModeShown());
    EXPECT_NE(markPixel(), juce::Colour(0xff00ff00)) << "dimmed while MPE mode is off";

    mpeOf(w).setEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return panel->isMpeModeShown(); }));
    w.root.repaint();
    EXPECT_EQ(markPixel(), juce::Colour(0xff00ff00));

    // Below the last row the panel's background shows.
    auto image = w.snapshot();
    const auto origin = w.root.getLocalPoint(panel, juce::Point<int>(0, 0));
    // Only one row is assigned, so three row heights down is past the last one.
    EXPECT_EQ(image.getPixelAt(origin.x + 3, origin.y + MPEPanel::rowHeight * 3), juce::Colour(0xff000000));

    // A look at the drawing, when asked for.
    if (const auto dir = juce::SystemStats::getEnvironmentVariable("MIVO_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream stream(juce::File(dir).getChildFile("mpe_panel.png"));
        // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
        // makes a new picture replace the old one instead of being appended to it.
        stream.setPosition(0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}
