/*
 * Calls look-and-feel hooks for data widgets and checks the property objects that their script
 * functions receive. Most tests register functions built by keepers, which store each object in
 * the script variable "got", then call or paint through the look-and-feel and read "got" back. No
 * script function draws anything, so the checks concern values only: areas, indices, colours, and
 * what is passed when data, a maximum list or a matching model is absent.
 */
#include <gtest/gtest.h>

#include "controller/services/ControllerServices.h"
#include "scripting/graphics/PathObject.h"
#include "ui/script_graphics/ScriptedLookAndFeelTestRig.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::PathObject;

namespace
{
/** Functions that keep their property object under the hook's name in `got`. */
juce::String keepers(std::initializer_list<const char*> hooks)
{
    // Each hook writes to its own key, and a repeated call replaces the object stored there. Tests
    // that call a hook twice therefore have to read "got" again.
    juce::String code = "var got = {};\n";

    for (auto* h : hooks)
        code << "laf.registerFunction(\"" << h << "\", function(g, obj) { got[\"" << h << "\"] = obj; });\n";

    return code;
}

struct Canvas
{
    // The image has to be declared before the graphics context, which is built from it and draws
    // into it.
    juce::Image image { juce::Image::ARGB, 200, 100, true };
    juce::Graphics g { image };
};
} // namespace

TEST(ScriptedLookAndFeelDataWidgets, SliderPackHooksReadThePackAndItsData)
{
    LafRig rig;
    rig.run(keepers({ "drawSliderPackBackground", "drawSliderPackFlashOverlay", "drawSliderPackTextPopup" }));

    SliderPackData::Ptr data = new SliderPackData();
    data->setValue(3, 0.75f, juce::dontSendNotification);
    data->displayedIndex = 5;

    SliderPack pack(data.get());
    pack.setName("Steps");
    pack.numSliders = 16;
    pack.setBounds(0, 0, 160, 80);

    Canvas c;
    rig.laf->drawSliderPackBackground(c.g, pack);
    rig.laf->drawSliderPackFlashOverlay(c.g, pack, 3, { 30, 20, 10, 40 }, 0.5f);
    rig.laf->drawSliderPackTextPopup(c.g, pack, "0.75");

    const auto got = rig.get("got");
    EXPECT_EQ(got["drawSliderPackBackground"]["id"].toString(), "Steps");
    EXPECT_EQ((int) got["drawSliderPackBackground"]["numSliders"], 16);
    EXPECT_EQ((int) got["drawSliderPackBackground"]["displayIndex"], 5);
    // The hook passes the bar as { 30, 20, 10, 40 }, but the script gets the full column: x and
    // width come from the bar, top and height from the pack, which is 80 high.
    EXPECT_EQ(areaText(got["drawSliderPackFlashOverlay"]["area"]), "[30, 0, 10, 80]");
    // The value is looked up in the pack's data by the slider index 3, where 0.75 was stored
    // above.
    EXPECT_DOUBLE_EQ((double) got["drawSliderPackFlashOverlay"]["value"], 0.75);
    EXPECT_EQ((int) got["drawSliderPackTextPopup"]["index"], -1);

    // The pack's own colours: background, thumb, outline; the track colour is left unset.
    const std::pair<const char*, juce::uint32> colours[] = {
        { "bgColour", 0x22000000 }, { "itemColour", 0x99ffffff }, { "itemColour2", 0x33ffffff }, { "textColour", 0 }
    };

    for (auto [key, argb] : colours)
    {
        const auto v = got["drawSliderPackBackground"][key];
        // Colours have to arrive as integers. 0x99ffffff doesn't fit a signed 32-bit int, so the
        // value is read as 64 bits before it is narrowed.
        EXPECT_TRUE(v.isInt() || v.isInt64()) << key;
        EXPECT_EQ((juce::uint32) (juce::int64) v, argb) << key;
    }

    // A pack whose data is gone still hands an object.
    data = nullptr;
    rig.laf->drawSliderPackFlashOverlay(c.g, pack, 3, { 30, 20, 10, 40 }, 0.5f);
    // The pack doesn't keep its data alive, so the lookup of slider 3 falls back to 0.0.
    EXPECT_DOUBLE_EQ((double) rig.get("got")["drawSliderPackFlashOverlay"]["value"], 0.0);
}

TEST(ScriptedLookAndFeelDataWidgets, LinearSlidersPassRangeValuesAndTheirSliderPack)
{
    LafRig rig;
    rig.run(keepers({ "drawLinearSlider" }));

    // Declared before the slider, so the slider is destroyed first and leaves its parent while the
    // pack still exists.
    SliderPack pack;
    pack.setName("Pack");
    pack.setColour(juce::Slider::thumbColourId, juce::Colour(0xff00ff00));
    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setName("Own");
    slider.setRange(0.0, 10.0);
    slider.setBounds(0, 0, 100, 20);

    paintWith(*rig.laf, slider);
    auto got = rig.get("got")["drawLinearSlider"];
    EXPECT_DOUBLE_EQ((double) got["valueRangeStyleMin"], 0.0);
    EXPECT_DOUBLE_EQ((double) got["valueRangeStyleMax"], 1.0);
    EXPECT_DOUBLE_EQ((double) got["valueRangeStyleMinNormalized"], 0.0);
    // The normalised value divides by the slider's range: 1.0 / (10.0 - 0.0) = 0.1.
    EXPECT_DOUBLE_EQ((double) got["valueRangeStyleMaxNormalized"], 0.1);
    EXPECT_EQ(got["text"].toString(), "Own");
    EXPECT_EQ((int) got["style"], (int) juce::Slider::LinearBar);

    // Once the slider is a child of a pack, its name and colours come from that pack: the text
    // changes from "Own" to "Pack" although the slider's own name is unchanged.
    pack.addAndMakeVisible(slider);
    paintWith(*rig.laf, slider);
    // The earlier variable still holds the object from the first paint, so the new one has to be
    // fetched.
    got = rig.get("got")["drawLinearSlider"];
    EXPECT_EQ(got["text"].toString(), "Pack");
    EXPECT_EQ((juce::int64) got["itemColour1"], (juce::int64) 0xff00ff00LL);
}

TEST(ScriptedLookAndFeelDataWidgets, KeysPassTheirNoteColour)
{
    LafRig rig;
    rig.run(keepers({ "drawWhiteNote", "drawBlackNote" }));

    auto& state = rig.mc.getKeyboardState();
    // Only note 60 gets a colour; note 61 is left alone to show that an unset key reports 0.
    state.setKeyColour(60, juce::Colour(0xff112233));

    // A bare component is enough as the keyboard, since the state, note and area are passed as
    // arguments.
    juce::Component keyboard;
    Canvas c;
    // The two flags are down and hover, in that order. The white key sets the first and the black
    // key the second, so swapped flags would fail the checks.
    rig.laf->drawWhiteNote(&state, &keyboard, 60, c.g, 10, 0, 14, 80, true, false, {}, {});
    rig.laf->drawBlackNote(&state, &keyboard, 61, c.g, 20, 0, 8, 50, false, true, {});

    const auto white = rig.get("got")["drawWhiteNote"];
    const auto black = rig.get("got")["drawBlackNote"];
    EXPECT_EQ(areaText(white["area"]), "[10, 0, 14, 80]");
    EXPECT_EQ((int) white["noteNumber"], 60);
    EXPECT_TRUE((bool) white["down"]);
    EXPECT_EQ((juce::int64) white["keyColour"], (juce::int64) 0xff112233LL);
    EXPECT_TRUE((bool) black["hover"]);
    EXPECT_EQ((juce::int64) black["keyColour"], 0);
}

TEST(ScriptedLookAndFeelDataWidgets, TableCellsAndHeadersCountColumnsFromZero)
{
    LafRig rig;
    rig.run(keepers({ "drawTableCell", "drawTableHeaderColumn", "drawTableRowBackground" }));

    ScriptTableListModel model;
    model.laf.sortColumnId = 2;
    model.laf.sortForwards = false;
    model.laf.textColour = juce::Colours::white;

    juce::TableListBox box("table", &model);
    // JUCE column ids start at 1, as 0 isn't a valid id, whereas scripts count columns from 0. Id
    // 1 must therefore arrive as index 0.
    box.getHeader().addColumn("First", 1, 80);
    box.setBounds(0, 0, 200, 100);

    Canvas c;
    rig.laf->drawTableCell(c.g, model.laf, "a", 0, 1, 80, 20, true, false, true);
    rig.laf->drawTableHeaderColumn(c.g, box.getHeader(), "First", 1, 80, 20, true, false, 0);
    rig.laf->drawTableRowBackground(c.g, model.laf, 4, 200, 20, false, true);

    const auto got = rig.get("got");
    EXPECT_EQ((int) got["drawTableCell"]["columnIndex"], 0);
    EXPECT_EQ((int) got["drawTableHeaderColumn"]["columnIndex"], 0);
    // The sort column is passed as the id stored in the model's record, 2, without the shift
    // applied to columnIndex. The header hook receives no record itself, so it has to reach it
    // through the list box that owns the header.
    EXPECT_EQ((int) got["drawTableHeaderColumn"]["sortColumnId"], 2);
    EXPECT_FALSE((bool) got["drawTableHeaderColumn"]["sortForwards"]);
    EXPECT_EQ((juce::int64) got["drawTableHeaderColumn"]["textColour"], (juce::int64) 0xffffffffLL);
    EXPECT_FALSE(got["drawTableCell"].hasProperty("parentName"));
    // Row numbers are already counted from 0 and pass through unchanged.
    EXPECT_EQ((int) got["drawTableRowBackground"]["rowIndex"], 4);

    // A header whose list box has another model gets the default record.
    struct OtherModel : juce::TableListBoxModel
    {
        int getNumRows() override { return 0; }
        void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
        void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    } other;

    juce::TableListBox plain("plain", &other);
    plain.getHeader().addColumn("X", 1, 50);
    rig.laf->drawTableHeaderColumn(c.g, plain.getHeader(), "X", 1, 50, 20, false, false, 0);
    const auto header = rig.get("got")["drawTableHeaderColumn"];
    // The default record has no sort column, sorts forwards and leaves its four colours at 0, so
    // nothing from the previous table's model may show up here.
    EXPECT_EQ((int) header["sortColumnId"], 0);
    EXPECT_TRUE((bool) header["sortForwards"]);

    for (auto* key : { "bgColour", "itemColour", "itemColour2", "textColour" })
        EXPECT_EQ((juce::int64) header[key], 0) << key;
}

TEST(ScriptedLookAndFeelDataWidgets, PeakMetersWithoutMaximumsGetAnEmptyList)
{
    LafRig rig;
    rig.run(keepers({ "drawMatrixPeakMeter" }));

    MatrixPeakMeter meter;
    meter.setBounds(0, 0, 20, 100);
    const float peaks[] = { 0.5f, 0.25f };

    Canvas c;
    // The maximums are null although two channels are announced, so the count must not be used to
    // read from that pointer.
    rig.laf->drawPeakMeter(c.g, peaks, nullptr, 2, true, 2.0f, 1.0f, &meter);

    const auto got = rig.get("got")["drawMatrixPeakMeter"];
    EXPECT_EQ((int) got["numChannels"], 2);
    ASSERT_TRUE(got["peaks"].isArray());
    EXPECT_EQ(got["peaks"].size(), 2);
    // 0.25 is exact in binary floating point, so widening it from float to double loses nothing.
    EXPECT_DOUBLE_EQ((double) got["peaks"][1], 0.25);
    ASSERT_TRUE(got["maxPeaks"].isArray());
    // The property is still an array, just with no entries, so a script can loop over it without
    // first testing that it exists.
    EXPECT_EQ(got["maxPeaks"].size(), 0);
    EXPECT_FALSE(got.hasProperty("parentType"));
}

TEST(ScriptedLookAndFeelDataWidgets, AWavetableFunctionChangesOnlyItsCopyOfThePath)
{
    LafRig rig;
    rig.run("var got;\n"
            "laf.registerFunction(\"drawWavetablePath\", function(g, obj) { got = obj; obj.path.clear(); });");

    WaterfallComponent display;
    display.setBounds(0, 0, 100, 50);
    juce::Path table;
    // The area given to the script is the bounds of this path, [5, 5, 50, 20], and not the 100 by
    // 50 bounds of the display.
    table.addRectangle(5.0f, 5.0f, 50.0f, 20.0f);

    Canvas c;
    // The third and last numbers, 2 and 8, become tableIndex and numTables.
    rig.laf->drawWavetablePath(c.g, display, table, 2, true, 3, 8);

    const auto got = rig.get("got");
    EXPECT_EQ(areaText(got["area"]), "[5, 5, 50, 20]");
    EXPECT_EQ((int) got["tableIndex"], 2);
    EXPECT_EQ((int) got["numTables"], 8);
    EXPECT_FALSE(got.hasProperty("parentType"));
    EXPECT_FALSE(got.hasProperty("processorId"));
    // Stops the test here if the property is no path object, as the next check dereferences it.
    ASSERT_NE(PathObject::fromVar(got["path"]), nullptr);
    EXPECT_TRUE(PathObject::fromVar(got["path"])->path.isEmpty());
    // The script cleared its path, yet the caller's path keeps its rectangle, so the hook has to
    // pass a copy.
    EXPECT_FALSE(table.isEmpty());
}
