/*
 * Checks wavetable sounds and the waterfall view that draws them. Sounds built from constant or
 * sine tables go into the component, and the resulting paths, table numbers and pixels are
 * compared with values worked out by hand. Sizing the component lays out the paths. The current
 * position and sound come from displayDataFunction, which is read when the timer runs, so tests
 * that need a current table either pump messages or call the timer callback themselves.
 */
#include "WidgetWindow.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "ui/widgets/WaterfallComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** numTables tables of 64 samples; table k holds levels[k] (a constant) or, without levels, a sine of amplitude 1. */
WavetableSound::Ptr makeSound(int numTables, std::vector<float> levels = {}, bool stereo = false, int root = 60)
{
    constexpr int size = 64;
    // The tables lie one after another in a single buffer, and all channels get the same data. If
    // levels are given, there must be at least numTables of them.
    juce::AudioSampleBuffer b(stereo ? 2 : 1, numTables * size);

    for (int t = 0; t < numTables; ++t)
        for (int i = 0; i < size; ++i)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, t * size + i, levels.empty() ? std::sin(juce::MathConstants<float>::twoPi * (float) i / (float) size)
                                                            : levels[(size_t) t]);

    return new WavetableSound(b, size, root);
}

struct PlainController : public MainController
{
    // Runs before the base destructor, so the controller is marked as being deleted and shut down
    // while it is still a complete PlainController.
    ~PlainController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return nullptr; }
    const ModulatorSynthChain* getMainSynthChain() const override { return nullptr; }
};
} // namespace

TEST(WavetableSound, TablesPeaksAndChannels)
{
    auto mono = makeSound(3, { 0.5f, -0.75f, 0.0f });
    EXPECT_EQ(mono->getNumTables(), 3);
    EXPECT_EQ(mono->getSamplesPerTable(), 64);
    EXPECT_FALSE(mono->isStereo());
    // Peaks are absolute values: the table at -0.75 has the peak 0.75.
    EXPECT_EQ(mono->getPeaks(), juce::Array<float>({ 0.5f, 0.75f, 0.0f }));
    ASSERT_NE(mono->getTableData(0), nullptr);
    EXPECT_EQ(mono->getTableData(0)[64], -0.75f) << "table 1 starts at 1 x 64";
    // A mono sound has no second channel, so asking for it gives null.
    EXPECT_EQ(mono->getTableData(1), nullptr);

    auto stereo = makeSound(2, { 0.25f, 1.0f }, true, 48);
    EXPECT_TRUE(stereo->isStereo());
    EXPECT_NE(stereo->getTableData(1), nullptr);
    EXPECT_EQ(stereo->getRootNote(), 48);

    // Samples after the last whole table are dropped; no table size, no tables.
    juce::AudioSampleBuffer odd(1, 100);
    // 100 samples hold one table of 64, with 36 left over. The table size 0 below also covers the
    // division by zero.
    odd.clear();
    EXPECT_EQ(WavetableSound(odd, 64, 60).getNumTables(), 1);
    EXPECT_EQ(WavetableSound(odd, 0, 60).getNumTables(), 0);
    EXPECT_TRUE(WavetableSound(odd, 0, 60).getPeaks().isEmpty());
}

TEST(WaterfallComponent, AtMostSixtyFourTablesAreShownInEvenSteps)
{
    struct Case
    {
        int numTables;
        float reverse;
        int numPaths;
        std::vector<int> first;
        int last;
    };

    // With more than 64 tables, path i shows table floor(i x numTables / 64). For 100 tables the
    // step is 1.5625, giving 0, 1, 3, 4, 6 and at path 63 table 98. Reverse 1 counts from the end:
    // 255 - 4 = 251, and finally 255 - 252 = 3.
    const Case cases[] = {
        { 256, 0.0f, 64, { 0, 4, 8, 12 }, 252 },
        { 100, 0.0f, 64, { 0, 1, 3, 4, 6 }, 98 },
        { 10, 0.0f, 10, { 0, 1, 2 }, 9 },
        { 256, 1.0f, 64, { 255, 251, 247 }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.numTables) + " tables, reverse " + juce::String(c.reverse));
        auto sound = makeSound(c.numTables);
        sound->setReverseValue(c.reverse);
        WaterfallComponent w(nullptr, sound);
        w.setSize(300, 200);

        const auto& tables = w.getPathTables();
        ASSERT_EQ(tables.size(), c.numPaths);
        EXPECT_EQ(w.getPaths().size(), c.numPaths);

        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(tables[(int) i], c.first[i]) << "path " << i;

        EXPECT_EQ(tables.getLast(), c.last);
    }
}

TEST(WaterfallComponent, TablesMoveRightAndUpAndSmallSizesGetNoRoom)
{
    // Four constant tables at their peak: every line sits at the top of its table's band.
    WaterfallComponent w(nullptr, makeSound(4, { 1.0f, 1.0f, 1.0f, 1.0f }));
    w.setSize(200, 110);

    // 100 x 190 usable; spreads 4 and 1: bands 96 high and 189 wide.
    ASSERT_EQ(w.getPaths().size(), 4);
    // From table to table the origin moves by a quarter of the spreads, 0.25 right and 1 up. Table
    // 3 is therefore at x = 5 + 3 x 0.25 = 5.75 and y = 9 - 3 = 6.
    EXPECT_EQ(w.getPaths()[0].getBounds(), juce::Rectangle<float>(5.0f, 9.0f, 189.0f, 96.0f));
    EXPECT_EQ(w.getPaths()[3].getBounds(), juce::Rectangle<float>(5.75f, 6.0f, 189.0f, 96.0f));

    // A sine reaches the top and the bottom of its band.
    WaterfallComponent sine(nullptr, makeSound(1));
    sine.setSize(110, 110);
    // Samples 16 and 48 of the 64 hit +1 and -1, so the path touches both edges of its band.
    const auto b = sine.getPaths()[0].getBounds();
    EXPECT_NEAR(b.getY(), 5.0f + 1.0f, 1.0e-3f);
    EXPECT_NEAR(b.getBottom(), 105.0f, 1.0e-3f);

    // Under 11 pixels there is no room: all tables collapse onto their origins.
    w.setSize(8, 8);
    ASSERT_EQ(w.getPaths().size(), 4);
    EXPECT_EQ(w.getPaths()[0].getBounds(), juce::Rectangle<float>(5.0f, 5.0f, 0.0f, 0.0f));
    // The shift per table remains even without room: table 2 is at 5 + 2 x 0.25 = 5.5 and 5 - 2 =
    // 3.
    EXPECT_EQ(w.getPaths()[2].getBounds(), juce::Rectangle<float>(5.5f, 3.0f, 0.0f, 0.0f));
}

TEST(WaterfallComponent, SilentTablesAreLeftOutAndNothingShowsTheEmptyBackground)
{
    WaterfallComponent w(nullptr, makeSound(4, { 0.5f, 0.5f, 0.0f, 0.5f }));
    w.setSize(200, 100);
    // The list holds table numbers, not path positions, so 3 follows 1 when table 2 is silent.
    EXPECT_EQ(w.getPathTables(), juce::Array<int>({ 0, 1, 3 }));

    const WavetableSound::Ptr silent = makeSound(4, { 0.0f, 0.0f, 0.0f, 0.0f });

    // A sound whose tables are all silent and a null sound must look the same.
    for (const auto& sound : { silent, WavetableSound::Ptr() })
    {
        WaterfallComponent empty(nullptr, sound);
        empty.setSize(200, 100);
        EXPECT_TRUE(empty.getPaths().isEmpty());

        const auto image = empty.createComponentSnapshot(empty.getLocalBounds(), true, 1.0f);
        EXPECT_EQ(image.getPixelAt(20, 50), juce::Colour(0xff222222));
        EXPECT_NE(image.getPixelAt(0, 0), juce::Colour(0xff222222)) << "the outline";
    }
}

TEST(WaterfallComponent, TheCurrentTableIsDrawnBrightestAndOddOthersAreLeftOut)
{
    using L = WaterfallComponent::DefaultLookAndFeel;
    // The table's own index decides, not its distance from the current one: 9 is left out, while
    // table 0 is still drawn with 63 current.
    EXPECT_EQ(L::getAlphaFactor(10, 10, 64), 1.0f);
    EXPECT_EQ(L::getAlphaFactor(9, 10, 64), 0.0f);
    EXPECT_GT(L::getAlphaFactor(12, 10, 64), 0.08f * std::pow(0.988f, 12.0f) - 1.0e-6f);
    EXPECT_LT(L::getAlphaFactor(12, 10, 64), 0.5f);
    EXPECT_NEAR(L::getAlphaFactor(0, 63, 64), 0.08f, 1.0e-6f) << "the floor for far tables";

    // Three flat tables 40 pixels apart; position 1 makes the last one current.
    PlainController mc;
    WidgetWindow window(220, 220);
    WaterfallComponent w(&mc, makeSound(3, { 1.0f, 1.0f, 1.0f }));
    // With a margin of 5 the lines lie at y = 125, 85 and 45 for tables 0, 1 and 2, which is where
    // the pixels are read below.
    w.setDisplacement({ 0.0f, 40.0f });
    window.add(w, { 0, 0, 200, 200 });

    float position = 1.0f;
    // Captures position by reference, so assigning to it later is enough to move the highlight at
    // the next read.
    w.displayDataFunction = [&] { return WaterfallComponent::DisplayData { position, w.getSound() }; };
    ASSERT_TRUE(pumpUntil([&] { return w.getCurrentTableIndex() == 2; }, 2000)) << "the pooled clock moves the highlight";

    const auto image = w.createComponentSnapshot(w.getLocalBounds(), true, 1.0f);
    const auto current = image.getPixelAt(100, 45).getBrightness();
    const auto skipped = image.getPixelAt(100, 85).getBrightness();
    // The line at y = 125 lies on the border between two pixel rows, so the brighter one counts.
    const auto faint = juce::jmax(image.getPixelAt(100, 124).getBrightness(), image.getPixelAt(100, 125).getBrightness());

    EXPECT_GT(current, 0.9f);
    EXPECT_NEAR(skipped, juce::Colour(0xff222222).getBrightness(), 0.01f);
    EXPECT_GT(faint, skipped + 0.01f);
    EXPECT_LT(faint, 0.4f);

    // A new position only moves the highlight; a new sound makes new paths.
    const auto* firstPath = &w.getPaths().getReference(0);
    const auto oldBounds = w.getPaths()[0].getBounds();
    position = 0.0f;
    ASSERT_TRUE(pumpUntil([&] { return w.getCurrentTableIndex() == 0; }, 2000));
    // The same address and the same bounds together show that the paths were kept and not rebuilt.
    EXPECT_EQ(&w.getPaths().getReference(0), firstPath);
    EXPECT_EQ(w.getPaths()[0].getBounds(), oldBounds);

    auto bigger = makeSound(8);
    // The component takes over the sound it finds in the display data, so no separate call to set
    // it is needed.
    w.displayDataFunction = [&] { return WaterfallComponent::DisplayData { 0.5f, bigger }; };
    ASSERT_TRUE(pumpUntil([&] { return w.getPaths().size() == 8; }, 2000));
    EXPECT_EQ(w.getSound(), bigger.get());
    EXPECT_EQ(w.getCurrentTableIndex(), 4) << "round(7 x 0.5)";
}

TEST(WaterfallComponent, AStereoCurrentTableIsSplitByAVerticalLine)
{
    // One flat table: its line runs along the top of its band, so the lower part of the band
    // shows only what the stereo marking adds.
    auto snapshot = [](bool stereo) {
        WaterfallComponent w(nullptr, makeSound(1, { 1.0f }, stereo));
        w.setSize(200, 100);
        w.displayDataFunction = [&w] { return WaterfallComponent::DisplayData { 0.0f, w.getSound() }; };
        // The data function must be in place before this call, which reads it without waiting for
        // messages, and the snapshot must come after it.
        w.timerCallback();
        EXPECT_EQ(w.getCurrentTableIndex(), 0);
        // The bounds are returned by value, as the component is gone once the lambda returns.
        return std::make_pair(w.createComponentSnapshot(w.getLocalBounds(), true, 1.0f), w.getPaths()[0].getBounds());
    };

    const auto [stereoImage, bounds] = snapshot(true);
    const auto monoImage = snapshot(false).first;
    // Three quarters down the band is well clear of the table's line at the top, and the centre is
    // where the stereo line runs.
    const int x = juce::roundToInt(bounds.getCentreX()), y = juce::roundToInt(bounds.getY() + bounds.getHeight() * 0.75f);

    EXPECT_EQ(monoImage.getPixelAt(x, y), juce::Colour(0xff222222));
    EXPECT_GT(stereoImage.getPixelAt(x, y).getBrightness(), juce::Colour(0xff222222).getBrightness() + 0.1f);
    EXPECT_EQ(stereoImage.getPixelAt(x + 20, y), juce::Colour(0xff222222)) << "only the line";
}
