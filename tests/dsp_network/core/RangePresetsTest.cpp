/*
 * Checks a preset list that is loaded from an XML file or, when that file is absent or does not
 * parse, filled with ten built-in ranges that are then written to it. The tests that need a list
 * work in a temporary folder of their own, which exists before the list is constructed and is
 * deleted when the test leaves its scope. Presets are fetched by a position that starts at zero,
 * while the index stored in a preset starts at one, and a stored zero marks the default preset
 * given out for positions outside the list.
 */
#include "dsp_network/core/RangePresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace scriptnode;

namespace
{
// folder must stay declared before file, whose initialiser uses it. createTempFile only picks an
// unused name, so the constructor has to create the directory, and RangePresets.xml does not exist
// until a test or the list writes it.
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("rangepresets");
    juce::File file = folder.getChildFile("RangePresets.xml");
};
} // namespace

TEST(RangePresetsTest, WithoutAFileTheBuiltInsAreUsedAndWritten)
{
    TempFolder t;
    RangePresets presets(t.file);

    ASSERT_EQ(presets.getNumPresets(), 10);

    struct Expected
    {
        const char* name;
        double start, end, interval, skew;
        bool inverted;
    };

    // The skews other than 1 match ln 0.5 / ln((mid - start) / (end - start)), where mid is the
    // value at the middle of the control. For 20 to 20000 with 1000 in the middle that is ln 0.5 /
    // ln(980 / 19980), about 0.2299.
    const Expected table[] = {
        { "0-1", 0, 1, 0, 1, false },
        { "Inverted 0-1", 0, 1, 0, 1, true },
        { "Decibel Gain", -100, 0, 0.1, 5.42227, false },
        { "1-16 steps", 1, 16, 1, 1, false },
        { "Osc LFO", 0, 10, 0, 1, false },
        { "Osc Freq", 20, 20000, 0, 0.229905, false },
        { "Linear 0-20k Hz", 0, 20000, 0, 1, false },
        { "Freq Ratio Harmonics", 1, 16, 1, 1, false },
        { "Freq Ratio Detune Coarse", 0.5, 2, 0, 0.63093, false },
        { "Freq Ratio Detune Fine", 1.0 / 1.1, 1.1, 0, 0.93424, false },
    };

    for (int i = 0; i < 10; ++i)
    {
        const auto p = presets.getPreset(i);
        const auto& e = table[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.id, e.name);
        EXPECT_EQ(p.index, i + 1);
        EXPECT_DOUBLE_EQ(p.range.rng.start, e.start);
        EXPECT_DOUBLE_EQ(p.range.rng.end, e.end);
        EXPECT_DOUBLE_EQ(p.range.rng.interval, e.interval);
        // The table holds rounded skews, hence the tolerance; the other numbers must agree to
        // double precision.
        EXPECT_NEAR(p.range.rng.skew, e.skew, 1e-5);
        EXPECT_FALSE(p.range.rng.symmetricSkew);
        EXPECT_EQ(p.range.inverted, e.inverted);
    }

    ASSERT_TRUE(t.file.existsAsFile());
    const auto text = t.file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_FALSE(text.contains("\r"));

    auto xml = juce::parseXML(t.file);
    ASSERT_NE(xml, nullptr);
    const auto tree = juce::ValueTree::fromXml(*xml);
    EXPECT_EQ(tree.getType(), juce::Identifier("Ranges"));
    ASSERT_EQ(tree.getNumChildren(), 10);
    EXPECT_EQ(tree.getChild(1).getType(), juce::Identifier("Range"));
    // An inverted range is stored with its limits swapped: in memory this preset runs from 0 to 1
    // with the inverted flag set, in the file from 1 to 0.
    EXPECT_EQ((double) tree.getChild(1)["MinValue"], 1.0);
    EXPECT_EQ((double) tree.getChild(1)["MaxValue"], 0.0);

    // Reading the written file gives the same list.
    RangePresets again(t.file);
    ASSERT_EQ(again.getNumPresets(), 10);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(again.getPreset(i).id, presets.getPreset(i).id);
        EXPECT_TRUE(ParameterRange::equalsWithTolerance(again.getPreset(i).range, presets.getPreset(i).range, 1e-9));
    }
}

TEST(RangePresetsTest, AFileDecidesTheWholeList)
{
    TempFolder t;
    // The second range is written backwards and loads as inverted. The third element has another
    // tag name and no limits, yet still becomes preset 3.
    t.file.replaceWithText("<Ranges><Range ID=\"A\" MinValue=\"0\" MaxValue=\"2\"/><Range ID=\"B\" MinValue=\"5\" "
                           "MaxValue=\"1\"/><Other ID=\"C\"/></Ranges>");

    RangePresets presets(t.file);
    ASSERT_EQ(presets.getNumPresets(), 3);
    EXPECT_EQ(presets.getPreset(0).id, "A");
    EXPECT_EQ(presets.getPreset(1).index, 2);
    EXPECT_TRUE(presets.getPreset(1).range.inverted);
    EXPECT_EQ(presets.getPreset(2).id, "C");
    EXPECT_EQ(presets.getPreset(2).index, 3);
}

TEST(RangePresetsTest, ABrokenFileIsReplacedByTheBuiltIns)
{
    for (const char* content : { "<Ranges><Range", "not xml at all", "\xff\xfe<Ranges/>" })
    {
        // The broken file gets overwritten, so the next content needs a fresh folder.
        TempFolder t;
        // Written as bytes: the last one is no text at all.
        ASSERT_TRUE(t.file.replaceWithData(content, std::strlen(content)));

        RangePresets presets(t.file);
        EXPECT_EQ(presets.getNumPresets(), 10);
        EXPECT_TRUE(t.file.loadFileAsString().contains("Decibel Gain"));
    }
}

TEST(RangePresetsTest, MidpointsOnlyInsideTheRangeSetTheSkew)
{
    TempFolder t;
    RangePresets presets(t.file);
    // With the built-ins gone, the new presets take positions 0 to 2, and the third gets index 3.
    presets.presets.clear();

    // A midpoint on a limit gives the skew formula ln 0 or a division by ln 1 = 0, so the skew
    // passed in, 0.7, has to survive.
    presets.createPreset("start", ParameterRange(20.0, 20000.0, 0.0, 0.7), 20.0);
    presets.createPreset("end", ParameterRange(20.0, 20000.0, 0.0, 0.7), 20000.0);
    presets.createPreset("inside", ParameterRange(20.0, 20000.0), 1000.0);

    EXPECT_EQ(presets.getPreset(0).range.rng.skew, 0.7);
    EXPECT_EQ(presets.getPreset(1).range.rng.skew, 0.7);
    EXPECT_NEAR(presets.getPreset(2).range.rng.skew, 0.229905, 1e-6);
    EXPECT_EQ(presets.getPreset(2).index, 3);
}

TEST(RangePresetsTest, OutsideTheListComesTheDefaultPreset)
{
    TempFolder t;
    RangePresets presets(t.file);

    // The number of presets is itself the first position past the end.
    for (const int index : { -1, presets.getNumPresets(), 1000 })
    {
        const auto p = presets.getPreset(index);
        EXPECT_TRUE(p.id.isEmpty());
        EXPECT_EQ(p.index, 0);
        EXPECT_EQ(p.range, ParameterRange(0.0, 1.0));
        EXPECT_FALSE(p.range.identity);
    }
}

TEST(RangePresetsTest, CopiesAreIndependentAndMovesEmptyTheName)
{
    RangePresets::Preset source;
    source.id = "Gain";
    source.index = 4;
    source.range.rng = juce::NormalisableRange<double>(
        -10.0, 10.0, [](double s, double e, double x) { return s + (e - s) * x; },
        [](double s, double e, double v) { return (v - s) / (e - s); },
        [](double, double, double v) { return std::round(v) + 0.25; });
    source.range.inverted = true;

    auto copy = source;
    copy.id = "Changed";
    EXPECT_EQ(source.id, "Gain");
    EXPECT_EQ(copy.index, 4);
    EXPECT_EQ(copy.range, source.range);
    // round(3.4) + 0.25 = 3.25, which shows that the copy carries the custom snap function and not
    // just the limits.
    EXPECT_EQ(copy.range.rng.snapToLegalValue(3.4), 3.25);

    auto moved = std::move(source);
    EXPECT_EQ(moved.id, "Gain");
    // Reading the moved-from preset is intended: its name must be empty, not merely valid.
    EXPECT_TRUE(source.id.isEmpty());
    EXPECT_EQ(moved.index, 4);
    EXPECT_TRUE(moved.range.inverted);
}
