// The waterfall panel on screen follows the table position of its wavetable synthesiser.

#include "modules/synths/TestSynthFixtures.h"
#include "common/TestHelpers.h"
#include "modules/synths/wavetable/WavetableSynth.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/WaterfallPanel.h"
#include "ui/widgets/WaterfallComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo::test
{
namespace
{
constexpr int numTables = 8;

/** A root chain with a wavetable synthesiser "Wavetable" whose one sound has eight sine tables. */
struct WaterfallWindowRig : public ::testing::Test
{
    WaterfallWindowRig()
    {
        juce::AudioSampleBuffer tables(1, 64 * numTables);

        for (int i = 0; i < tables.getNumSamples(); ++i)
            tables.setSample(0, i, std::sin(juce::MathConstants<float>::twoPi * (float) (i % 64) / 64.0f));

        synth = new WavetableSynth(&mc, "Wavetable", 4);
        synth->clearSounds();
        synth->addSound(new WavetableSound(tables, 64, 60));
        mc.root.getHandler()->add(synth, nullptr);
    }

    RootController mc;
    WavetableSynth* synth = nullptr;
};

/** The left, top and right edge of the pixels brighter than any table but the current one. */
juce::Rectangle<int> brightArea(const juce::Image& image)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.95f)
            {
                left = juce::jmin(left, x);
                top = juce::jmin(top, y);
                right = juce::jmax(right, x);
                bottom = juce::jmax(bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}
} // namespace

TEST_F(WaterfallWindowRig, TheHighlightedTableMovesWithThePositionAndTheReverseValue)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";

    FloatingTile tile(&mc, nullptr, juce::JSON::parse(R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable",
                                                         "Index": 0, "Displacement": [20, 10]})"));
    tile.setSize(400, 250);
    tile.addToDesktop(0);
    tile.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return tile.isShowing(); }));

    auto* panel = dynamic_cast<WaterfallPanel*>(tile.getPanel());
    ASSERT_NE(panel, nullptr);
    auto* w = panel->getWaterfall();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->getPaths().size(), numTables);

    struct Case
    {
        float position, reversed;
        int table;
    };

    // The shown position is (1 - r) p + (1 - p) r; the current path is the nearest of eight.
    const Case cases[] = {
        { 0.0f, 0.0f, 0 }, { 1.0f, 0.0f, 7 }, { 0.5f, 0.0f, 4 }, { 0.0f, 1.0f, 7 },
        { 0.25f, 1.0f, 5 }, { 1.0f, 1.0f, 0 }, { 0.3f, 0.0f, 2 },
    };

    juce::Rectangle<int> previous;

    for (const auto& c : cases)
    {
        synth->setAttribute(WavetableSynth::TablePosition, c.position, juce::dontSendNotification);
        synth->setAttribute(WavetableSynth::Reversed, c.reversed, juce::dontSendNotification);

        // The display reads the position on the interface clock.
        ASSERT_TRUE(pumpUntil([&] { return w->getCurrentTableIndex() == c.table; }))
            << c.position << " " << c.reversed << ": " << w->getCurrentTableIndex();

        const auto area = tile.getLocalArea(w, w->getLocalBounds());
        const auto image = tile.createComponentSnapshot(area, true, 1.0f);
        const auto bright = brightArea(image);
        const auto expected = w->getPaths()[c.table].getBounds().getSmallestIntegerContainer();

        ASSERT_FALSE(bright.isEmpty()) << c.position << " " << c.reversed;
        EXPECT_NEAR(bright.getX(), expected.getX(), 2) << c.position << " " << c.reversed;
        EXPECT_NEAR(bright.getY(), expected.getY(), 2) << c.position << " " << c.reversed;
        EXPECT_NEAR(bright.getRight(), expected.getRight(), 2) << c.position << " " << c.reversed;

        // Each table further on lies 20 px to the right and 10 px higher.
        EXPECT_NEAR(bright.getX(), 5 + 20 * c.table, 2);

        if (! previous.isEmpty())
            EXPECT_NE(bright.getX(), previous.getX()) << "the highlight moved";

        previous = bright;
    }

    tile.removeFromDesktop();
}
} // namespace mivo::test
