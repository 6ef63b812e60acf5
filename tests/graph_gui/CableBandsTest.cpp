/*
 * Renders one long cable into two images, in one go and in horizontal bands, and expects not a
 * single pixel to differ. The drawing helper chooses the method by the band height, and two
 * counting helpers compare the results. The last part checks the midpoint that the banded drawing
 * returns.
 */
#include "common/TestHelpers.h"
#include "ui/widgets/CableDrawing.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// A negative band height picks the drawing in one go, which leaves 0 free to be tested as a band
// height of its own.
juce::Image drawn (int bandHeight, juce::Rectangle<float> start, juce::Rectangle<float> end, juce::Rectangle<int> clip)
{
    // Cleared to transparent, so that a pixel with any alpha counts as painted.
    juce::Image img (juce::Image::ARGB, 300, 3000, true, juce::SoftwareImageType());
    juce::Graphics g (img);
    g.reduceClipRegion (clip);

    if (bandHeight < 0)
        mivo::GlobalMivoLookAndFeel::drawCable (g, start, end, juce::Colour (0xff90ffb1), 1.0f, juce::Colour (0xffaaaaaa));
    else
        mivo::drawCableInBands (g, start, end, juce::Colour (0xff90ffb1), 1.0f, juce::Colour (0xffaaaaaa), false, bandHeight);

    return img;
}

int countDifferences (const juce::Image& a, const juce::Image& b)
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;

    return n;
}

int countPainted (const juce::Image& a)
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getAlpha() != 0)
                ++n;

    return n;
}
} // namespace

TEST (CableBands, ABandedCableHasThePixelsOfOneDrawnInOneGo)
{
    const juce::Rectangle<float> top (40.0f, 10.0f, 6.0f, 6.0f), bottom (250.0f, 2700.0f, 6.0f, 6.0f);

    struct Case
    {
        int band;
        juce::Rectangle<int> clip;
    };

    for (auto c : { Case { 256, { 0, 0, 300, 3000 } }, Case { 7, { 0, 0, 300, 3000 } }, Case { 256, { 0, 1000, 300, 333 } },
                    Case { 0, { 0, 0, 300, 3000 } } })
    {
        const auto reference = drawn (-1, top, bottom, c.clip);
        const auto banded = drawn (c.band, top, bottom, c.clip);
        // Two blank images would also match, so the reference must first show a real cable.
        EXPECT_GT (countPainted (reference), 1000) << c.band;
        EXPECT_EQ (countDifferences (reference, banded), 0) << c.band << " " << c.clip.toString();
    }

    // The ends may come in either order; the midpoint is the same.
    juce::Image img (juce::Image::ARGB, 300, 3000, true, juce::SoftwareImageType());
    juce::Graphics g (img);
    const auto m1 = mivo::drawCableInBands (g, top, bottom, juce::Colours::white, 1.0f, juce::Colours::grey, true, 256);
    // Both the order of the ends and the band height differ from the first call, so neither may
    // influence the midpoint.
    const auto m2 = mivo::drawCableInBands (g, bottom, top, juce::Colours::white, 1.0f, juce::Colours::grey, true, 0);
    EXPECT_EQ (m1, m2);
    EXPECT_FALSE (m1.isOrigin());
}
