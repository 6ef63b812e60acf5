#include "dsp_network/editor/graph/SerialNodeComponent.h"

#include <gtest/gtest.h>

using scriptnode::SerialNodeComponent;

namespace
{
struct StripeCase
{
    int w, h, firstStripe;
    juce::Colour outline;
};

juce::Image paintBox (const StripeCase& c, bool solid)
{
    // Placed off the image's origin and under a clip that cuts through stripes, as a box inside
    // a scrolled graph is painted.
    juce::Image image (juce::Image::ARGB, c.w + 40, c.h + 30, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff405060));
    g.reduceClipRegion (3, 5, c.w + 30, c.h + 10);
    g.excludeClipRegion ({ c.w / 2, 0, 7, c.h + 30 });
    g.setOrigin (13, 11);
    SerialNodeComponent::paintBackground (g, c.w, c.h, c.firstStripe, c.outline, solid);
    return image;
}
} // namespace

// The opaque fill of a stripe on the background gives the pixels that blending the stripe gives:
// below the shade, at the outline's column, at the bottom edge, for tall, short and narrow boxes,
// translucent and invisible outlines.
TEST (ContainerStripes, SolidStripesGiveThePixelsOfBlendedStripes)
{
    const std::vector<StripeCase> cases {
        { 300, 2000, 3, juce::Colour (0xff5ea6c7) },
        { 300, 2000, 9, juce::Colour (0xffc65638) },
        { 120, 64, 0, juce::Colour (0xffffffff) },
        { 4, 500, 5, juce::Colour (0xff90ffb1) },
        { 80, 45, 7, juce::Colour (0xff90ffb1) },  // all of it under the shade
        { 200, 700, 2, juce::Colour (0x80a0a0ff) }, // a translucent outline
        { 200, 300, 1, juce::Colour (0x00000000) },
        { 200, 59, 0, juce::Colour (0xffd0d0d0) },  // one stripe that reaches the bottom edge
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h << ", first stripe at " << c.firstStripe << ", outline " << c.outline.toString());
        const auto blended = paintBox (c, false);
        const auto solid = paintBox (c, true);
        const juce::Image::BitmapData a (blended, juce::Image::BitmapData::readOnly), b (solid, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < blended.getHeight(); ++y)
            for (int x = 0; x < blended.getWidth(); ++x)
                ASSERT_EQ (a.getPixelColour (x, y).getARGB(), b.getPixelColour (x, y).getARGB()) << x << ", " << y;
    }

    // The stripes are there: a row of a stripe differs from the row in the gap below it.
    const StripeCase tall { 300, 2000, 3, juce::Colour (0xff5ea6c7) };
    const auto image = paintBox (tall, true);
    EXPECT_NE (image.getPixelAt (13 + 100, 11 + 1003).getARGB(), image.getPixelAt (13 + 100, 11 + 1012).getARGB());
}
