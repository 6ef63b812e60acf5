/*
 * Checks that the tick box images are shared between look and feel objects, and examines their
 * pixels.
 */
#include "ui/lookandfeel/LookAndFeels.h"

#include <gtest/gtest.h>

namespace
{
TEST(BlackTextButtonLookAndFeel, SharedTickImages)
{
    mivo::BlackTextButtonLookAndFeel a, b;

    // A juce::Image is a handle to counted pixel data, so equal pointers mean one shared image and
    // not two equal copies.
    EXPECT_EQ(a.ticked.getPixelData(), b.ticked.getPixelData());
    EXPECT_EQ(a.unticked.getPixelData(), b.unticked.getPixelData());
    EXPECT_NE(a.ticked.getPixelData(), a.unticked.getPixelData());
    EXPECT_EQ(a.textColour.getARGB(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(a.f.getHeight(), 14.0f);

    for (auto* image : { &a.ticked, &a.unticked })
    {
        EXPECT_EQ(image->getWidth(), 18);
        EXPECT_EQ(image->getHeight(), 18);
        EXPECT_EQ(image->getFormat(), juce::Image::ARGB);
        // A white box: its left edge is drawn, its corners outside are clear.
        EXPECT_EQ(image->getPixelAt(2, 9).getARGB() | 0xFF000000u, 0xFFFFFFFFu);
        EXPECT_GT(image->getPixelAt(2, 9).getAlpha(), 100);
        EXPECT_EQ(image->getPixelAt(9, 0).getAlpha(), 0);
    }

    int tickedPixels = 0, untickedPixels = 0;

    // Scans the inner 10 x 10 pixels, clear of the frame. For the unticked box even a faint pixel
    // counts.
    for (int y = 4; y < 14; ++y)
        for (int x = 4; x < 14; ++x)
        {
            tickedPixels += a.ticked.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
            untickedPixels += a.unticked.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        }

    EXPECT_GT(tickedPixels, 10); // the tick
    EXPECT_EQ(untickedPixels, 0); // empty inside
}
} // namespace
