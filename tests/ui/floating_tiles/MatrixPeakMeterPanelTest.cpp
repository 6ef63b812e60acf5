/*
 * Connects peak meter panels to an equaliser's routing matrix and checks settings, channel
 * selection, peak values, listener registration and drawing. The fixture writes gain values into
 * the matrix; the meter picks them up in refreshPeaks, which the tests call by hand or leave to
 * the UI timer when the tile is on screen. Decay factors belong to the matrix and not to the
 * panel, so each tile connected to the same module overwrites those of the one before. Tiles made
 * in a test are destroyed before the fixture's controller and module.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "modules/effects/CurveEq.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/MatrixPeakMeterPanel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo::test
{
namespace
{
/** An equaliser "EQ" prepared at 44100 Hz in 512-sample blocks: a routable module with a
    stereo matrix. */
struct MeterRig : public ::testing::Test
{
    // The block rate follows from these numbers: 44100 / 512 = 86.1328125 blocks per second. The
    // decay test below depends on it, so changing either value changes its expected factor.
    MeterRig()
    {
        eq = new CurveEq(&mc, "EQ");
        mc.root.chains.fxChain.getHandler()->add(eq, nullptr);
        eq->prepareToPlay(44100.0, 512);
    }

    // The tile has no parent and belongs to the caller. The default 200 x 40 is wider than high,
    // which gives horizontal bars.
    std::unique_ptr<FloatingTile> makeTile(const juce::String& json, int w = 200, int h = 40)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(json));
        t->setSize(w, h);
        return t;
    }

    // ASSERT macros return without a value and so cannot be used in a function that returns one. A
    // wrong panel type is therefore recorded as a failure and null is returned.
    static MatrixPeakMeterPanel* panelOf(FloatingTile& t)
    {
        auto* p = dynamic_cast<MatrixPeakMeterPanel*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    void setPeaks(float left, float right)
    {
        const float v[2] = { left, right };
        eq->getMatrix().setGainValues(v, false);
    }

    ModuleTestController mc;
    // A plain pointer that the fixture never deletes. A test that removes the module has to clear
    // it.
    CurveEq* eq = nullptr;
};

TEST_F(MeterRig, DecayTimesSetTheMatrixCoefficientsAndEveryKeyIsExported)
{
    auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "UpDecayTime": 0, "DownDecayTime": 300})");
    auto* p = panelOf(*tile);
    ASSERT_NE(p->getMeter(), nullptr);

    EXPECT_EQ(eq->getMatrix().getUpDecayFactor(), 1.0f);
    // 300 ms is 1000 / 300 = 3.33 Hz; divided by 86.13 blocks per second and multiplied by -2 pi
    // this is about -0.243, and exp(-0.243) is about 0.784. A time of 0 gives the factor 1 instead
    // of a division by zero.
    EXPECT_FLOAT_EQ(eq->getMatrix().getDownDecayFactor(), 0.78414696f);
    EXPECT_FLOAT_EQ(eq->getMatrix().getDownDecayFactor(), (float) std::exp(-2.0 * juce::MathConstants<double>::pi * (1000.0 / 300.0) / 86.1328125));
    EXPECT_EQ(p->getNumProperties(), 18);

    const auto text = juce::JSON::toString(p->exportProperties(), true);
    const auto obj = juce::JSON::parse(text);

    for (auto key : { "ProcessorId", "Index", "FollowWorkspace", "SegmentLedSize", "UpDecayTime", "DownDecayTime",
                      "UseSourceChannels", "SkewFactor", "PaddingSize", "ShowMaxPeak", "ChannelIndexes" })
        EXPECT_TRUE(obj.hasProperty(key)) << key;

    EXPECT_EQ(obj["ProcessorId"].toString(), "EQ");
    // Index and ShowMaxPeak are not in the JSON, so these are defaults, which are exported as
    // well.
    EXPECT_EQ((int) obj["Index"], -1);
    EXPECT_EQ((double) obj["DownDecayTime"], 300.0);
    EXPECT_EQ((double) obj["ShowMaxPeak"], 1.0);
    EXPECT_TRUE(obj["ChannelIndexes"].isVoid()) << "an empty list is written as null: " << text;
    EXPECT_TRUE(text.contains("\"ChannelIndexes\": null")) << text;

    // Both times 0 show the raw block peaks.
    auto raw = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ"})");
    // The first tile is still alive, but the new one connects to the same matrix, and its default
    // times replace the factor set for 300 ms.
    EXPECT_EQ(eq->getMatrix().getUpDecayFactor(), 1.0f);
    EXPECT_EQ(eq->getMatrix().getDownDecayFactor(), 1.0f);
    setPeaks(0.7f, 0.2f);
    setPeaks(0.1f, 0.2f);
    // With both factors at 1 the second value replaces the first at once: 0.7 falls straight to
    // 0.1.
    EXPECT_EQ(eq->getMatrix().getGainValue(0, false), 0.1f);
}

TEST_F(MeterRig, ShowMaxPeakReadsAsNumberAndIndexesAsInts)
{
    auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "ShowMaxPeak": false, "ChannelIndexes": [1, 0.7, "0"]})");
    auto* p = panelOf(*tile);
    const auto obj = p->exportProperties();
    EXPECT_EQ((double) obj["ShowMaxPeak"], 0.0);
    ASSERT_TRUE(obj["ChannelIndexes"].isArray());
    // The entries become integers on import: 1 stays, 0.7 is cut to 0 and the string "0" is read
    // as 0.
    EXPECT_EQ(juce::JSON::toString(obj["ChannelIndexes"], true), "[1, 0, 0]");

    // A value that is not a list keeps the stored indexes.
    p->importProperties(juce::JSON::parse(R"({"ProcessorId": "EQ", "ChannelIndexes": 4})"));
    EXPECT_EQ(juce::JSON::toString(p->exportProperties()["ChannelIndexes"], true), "[1, 0, 0]");
}

TEST_F(MeterRig, ChannelIndexesPickAndOrderTheShownChannels)
{
    struct Case
    {
        const char* indexes;
        int numShown;
        // The second value is compared only when more than one channel is shown; the 0 in the
        // one-channel rows is a filler.
        float first, second;
    };

    const Case cases[] = {
        { "[1, 0]", 2, 0.25f, 0.75f },
        { "[5]", 1, 0.25f, 0.0f },   // clamped to the last channel
        { "[-3]", 1, 0.75f, 0.0f },  // clamped to the first
        { "[]", 2, 0.75f, 0.25f },   // all channels
        { "[0, 1, 1]", 2, 0.75f, 0.25f }, // a list as long as the matrix shows all
    };

    for (const auto& c : cases)
    {
        auto tile = makeTile(juce::String(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "ChannelIndexes": )") + c.indexes + "}");
        auto* meter = panelOf(*tile)->getMeter();
        ASSERT_NE(meter, nullptr);
        // The two channels get different values, so a peak tells which channel it came from: 0.75
        // is the left and 0.25 the right.
        setPeaks(0.75f, 0.25f);
        meter->refreshPeaks();
        EXPECT_EQ(meter->getNumChannels(), c.numShown) << c.indexes;
        EXPECT_FLOAT_EQ(meter->getPeak(0), c.first) << c.indexes;

        if (c.numShown > 1)
            EXPECT_FLOAT_EQ(meter->getPeak(1), c.second) << c.indexes;
    }
}

TEST_F(MeterRig, SkewBendsThePeaksAndMaximaHoldForFortyRefreshes)
{
    auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "SkewFactor": 2.0})");
    auto* meter = panelOf(*tile)->getMeter();
    ASSERT_NE(meter, nullptr);

    setPeaks(0.5f, 0.1f);
    meter->refreshPeaks();
    // The skew factor is an exponent on the peak: 0.5 squared is 0.25. The later values follow the
    // same way, 0.04 from 0.2 and 0.81 from 0.9.
    EXPECT_FLOAT_EQ(meter->getPeak(0), 0.25f);
    EXPECT_FLOAT_EQ(meter->getMaxPeak(0), 0.25f);

    setPeaks(0.2f, 0.1f);

    // Starting at 1 gives one refresh fewer than the hold length. The marker must survive all of
    // these, and the single refresh after the loop is the one that drops it.
    for (int i = 1; i < MatrixPeakMeterPanel::InternalComp::holdRefreshes; ++i)
    {
        meter->refreshPeaks();
        ASSERT_FLOAT_EQ(meter->getMaxPeak(0), 0.25f) << "refresh " << i;
    }

    meter->refreshPeaks();
    // The marker falls to 0 and not to the current peak of 0.04; only a later refresh can lift it
    // again.
    EXPECT_EQ(meter->getMaxPeak(0), 0.0f) << "the 40th refresh without a higher value drops the marker";
    EXPECT_FLOAT_EQ(meter->getPeak(0), 0.04f);

    // A higher value restarts the hold.
    setPeaks(0.9f, 0.1f);
    meter->refreshPeaks();
    EXPECT_FLOAT_EQ(meter->getMaxPeak(0), 0.81f);
}

TEST_F(MeterRig, MeterRegistersItsChannelsAndLetsGoWhenRemovedOrDeleted)
{
    auto& matrix = eq->getMatrix();
    {
        auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "ChannelIndexes": [1]})");
        EXPECT_EQ(matrix.getPeakListenerCount(1), 1);
        // Only the channel picked by ChannelIndexes is registered, so the matrix counts nothing
        // for channel 0. The scope ends the tile's life, after which both counts must be back at
        // zero.
        EXPECT_EQ(matrix.getPeakListenerCount(0), 0);
        EXPECT_TRUE(matrix.anyChannelHasPeakListener());
    }
    EXPECT_EQ(matrix.getPeakListenerCount(1), 0);
    EXPECT_FALSE(matrix.anyChannelHasPeakListener());

    auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ"})");
    auto* p = panelOf(*tile);
    juce::StringArray modules;
    p->listConnectableModules(modules);
    EXPECT_TRUE(modules.contains("EQ"));
    EXPECT_EQ(modules[0], "Root") << "the tree's order: the root chain comes first";

    // The tile stays alive while its module is taken out of the chain, handed over for removal and
    // flushed. The checks after the flush show that the panel has let go of both meter and module
    // by then.
    mc.root.chains.fxChain.getHandler()->remove(eq, false);
    mc.removeProcessorSafely(eq);
    mc.flushDeletions();
    // The pointer must not be used after the flush.
    eq = nullptr;
    EXPECT_EQ(p->getMeter(), nullptr);
    EXPECT_EQ(p->getProcessor(), nullptr);
}

TEST_F(MeterRig, ModuleWithoutMatrixGivesNoMeter)
{
    // The panel lists only routable modules; a JSON naming another module connects but shows nothing.
    auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "Midi Processor"})");
    auto* p = panelOf(*tile);
    EXPECT_EQ(p->getMeter(), nullptr);
}

/** A pixel of a snapshot of the tile. */
juce::Colour meterPixelAt(juce::Component& c, int x, int y)
{
    // At scale 1 the coordinates are the tile's own pixels. Each call paints the component anew.
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f).getPixelAt(x, y);
}

TEST_F(MeterRig, TimerDrawsBarsAcrossOrAlongByTheTileShapeAndHostileGeometryPaints)
{
    // The tiles below are put on the desktop, which needs a display.
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        int w, h;
        // Without padding the two channels share the 40 pixels equally, 20 each, so 10 and 30 hit
        // the middle of the first and second bar. The tall tile swaps the axes.
        juce::Point<int> lit, unlit;
    };

    // Padding 0: the left channel is full, the right one empty.
    const Case cases[] = {
        { 200, 40, { 100, 10 }, { 100, 30 } }, // horizontal: channels stacked, left on top
        { 40, 200, { 10, 100 }, { 30, 100 } }, // vertical: channels side by side
    };

    for (const auto& c : cases)
    {
        auto tile = makeTile(R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "PaddingSize": 0, "ShowMaxPeak": 0,
                                 "ColourData": {"itemColour1": "ffff0000", "itemColour2": "ff0000ff"}})", c.w, c.h);
        // The timer refresh depends on the tile being on screen, so it goes on the desktop first;
        // refreshPeaks is not called by hand in this loop.
        tile->addToDesktop(0);
        tile->setVisible(true);
        pumpUntil([&] { return tile->isShowing(); });

        auto* meter = panelOf(*tile)->getMeter();
        ASSERT_NE(meter, nullptr);
        EXPECT_TRUE(meter->isOpaque());
        // A full and an empty channel give one colour over the whole bar, so the pixel checks do
        // not depend on where a bar ends.
        setPeaks(1.0f, 0.0f);

        // The pooled UI timer refreshes the meter while it is on screen.
        EXPECT_TRUE(pumpUntil([&] { return meter->getNumChannels() == 2 && meter->getPeak(0) == 1.0f; }));
        EXPECT_EQ(meterPixelAt(*tile, c.lit.x, c.lit.y), juce::Colour(0xffff0000)) << c.w << "x" << c.h;
        EXPECT_EQ(meterPixelAt(*tile, c.unlit.x, c.unlit.y), juce::Colour(0xff0000ff)) << c.w << "x" << c.h;
        tile->removeFromDesktop();
    }

    // Layout numbers that would make no segment pitch or negative bars still paint at once.
    for (auto json : { R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "PaddingSize": -5, "SegmentLedSize": 1})",
                       R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "PaddingSize": -1e300, "SegmentLedSize": 1e300})",
                       R"({"Type": "MatrixPeakMeter", "ProcessorId": "EQ", "SkewFactor": -2})" })
    {
        auto tile = makeTile(json);
        auto* meter = panelOf(*tile)->getMeter();
        ASSERT_NE(meter, nullptr);
        // The left peak of 0 matters for the skew of -2: zero raised to a negative power is
        // infinite, which the finite check below would catch.
        setPeaks(0.0f, 0.5f);
        meter->refreshPeaks();
        EXPECT_TRUE(std::isfinite(meter->getPeak(0))) << json;
        const auto exported = panelOf(*tile)->exportProperties();
        // 1e300 fits a double but is far beyond the range of a float, so the exported settings are
        // checked for infinity too.
        EXPECT_TRUE(std::isfinite((double) exported["PaddingSize"])) << json;
        EXPECT_TRUE(std::isfinite((double) exported["SegmentLedSize"])) << json;
        // Taking the snapshot runs the paint code with these settings; the width check shows that
        // it came back with a full image.
        const auto image = tile->createComponentSnapshot(tile->getLocalBounds(), true, 1.0f);
        EXPECT_EQ(image.getWidth(), 200) << json;
    }
}
} // namespace
} // namespace mivo::test
