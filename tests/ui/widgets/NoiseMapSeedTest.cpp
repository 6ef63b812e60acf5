#include "ui/DrawActionTestHelpers.h"
#include "scripting/graphics/DrawActions.h"

#include <gtest/gtest.h>

using namespace mivo;

// Noise is drawn from maps seeded with 1: a map of a size has the same pixels in every cache and
// every run, so panels with noise paint reproducibly.
TEST(NoiseMapManager, MapsOfOneSizeAreTheSameEverywhere)
{
    for (bool mono : { true, false })
    {
        DrawActions::NoiseMapManager a, b;
        const auto& first = a.getNoiseMap({ 0, 0, 16, 8 }, mono).image;
        const auto& second = b.getNoiseMap({ 0, 0, 16, 8 }, mono).image;
        EXPECT_TRUE(test::sameImages(first, second)) << mono;

        // The first pixel is the seed's first draw.
        juce::Random expected(1);
        const auto pixel = first.getPixelAt(0, 0);

        if (mono)
        {
            const auto grey = juce::Colour::greyLevel(std::min(0.9999999f, expected.nextFloat()));
            EXPECT_EQ(pixel.getARGB(), grey.getARGB());
        }
        else
        {
            const auto argb = juce::Colour((juce::uint32) expected.nextInt());
            EXPECT_EQ(pixel.getAlpha(), argb.getAlpha());
        }

        // Not a flat image.
        EXPECT_NE(first.getPixelAt(0, 0).getARGB(), first.getPixelAt(5, 3).getARGB()) << mono;
    }
}
