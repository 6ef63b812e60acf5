/*
 * Runs the per-pixel colour effects (sepia, gamma and gradient map) on small images and compares
 * the bytes with fixed colours. Most cases go through expectColourTable, which repeats them for
 * ARGB and RGB and checks that alpha survives. Gradient results are taken from the gradient
 * itself, so those cases test which position is looked up. The last test passes images without
 * colour channels, which must come back as they were.
 */
#include <gtest/gtest.h>

#include "ImageTestHelpers.h"
#include "toolkit/graphics/ImageEffects.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
// (red, green, blue) in, (red, green, blue) out.
struct ColourCase
{
    // Written in red, green, blue order for reading; expectColourTable turns it round to the byte
    // order of Px.
    int r, g, b;
    int outR, outG, outB;
};

// Applies effect to a new image for each case and format and checks all six pixels, so an effect
// that misses a row or column fails. effect must change the image it is given, since its return
// value is ignored.
template <typename Effect>
void expectColourTable(const std::vector<ColourCase>& cases, Effect effect, const char* name)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (const auto& c : cases)
        {
            auto image = makeImage(format, 3, 2, { c.b, c.g, c.r, 255 });
            // One pixel gets a different alpha but the same colour bytes. It must give the same
            // colour as its neighbours, so an effect may neither change alpha nor let it influence
            // the colour. In RGB the 99 is not stored, hence the 255 expected below.
            writePixel(image, 0, 0, { c.b, c.g, c.r, 99 });
            effect(image);

            for (int y = 0; y < 2; ++y)
            {
                for (int x = 0; x < 3; ++x)
                {
                    const auto px = readPixel(image, x, y);
                    const int alpha = format == juce::Image::ARGB && x == 0 && y == 0 ? 99 : 255;
                    EXPECT_EQ(px, (Px { c.outB, c.outG, c.outR, alpha }))
                        << name << " of (" << c.r << ", " << c.g << ", " << c.b << ") format " << format;
                }
            }
        }
    }
}
} // namespace

// The rows fit the widely used sepia weights, with fractions cut off and sums limited to 255. Red
// 255 gives green 0.349 * 255 = 88.995, stored as 88. White gives blue 0.937 * 255 = 238.9, stored
// as 238, while its red and green sums exceed 255.
TEST(ColourEffects, Sepia)
{
    expectColourTable({
                          { 255, 255, 255, 255, 255, 238 },
                          { 0, 0, 0, 0, 0, 0 },
                          { 100, 150, 200, 192, 171, 133 },
                          { 255, 0, 0, 100, 88, 69 },
                          { 0, 0, 255, 48, 42, 33 },
                      },
                      [](juce::Image& image) { ImageEffects::applySepia(image); }, "sepia");
}

// Expects 255 * (v / 255) ^ gamma, rounded to nearest, unlike the cut-off in sepia. With gamma 2,
// 200 gives 156.86 and becomes 157. With gamma -1, 51 gives 1275 and is limited to 255.
TEST(ColourEffects, Gamma)
{
    struct Case { float gamma; std::vector<ColourCase> cases; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const Case cases[] = {
        { 1.0f, { { 0, 128, 255, 0, 128, 255 }, { 1, 77, 254, 1, 77, 254 } } },
        { 2.0f, { { 0, 128, 255, 0, 64, 255 }, { 16, 200, 1, 1, 157, 0 } } },
        { 0.5f, { { 0, 64, 255, 0, 128, 255 } } },
        // Gamma 0 and everything that is not a finite number give full colour; so do the
        // infinite powers of 0 under a negative gamma.
        { 0.0f, { { 0, 100, 255, 255, 255, 255 } } },
        { nan, { { 0, 100, 255, 255, 255, 255 } } },
        { inf, { { 0, 100, 255, 255, 255, 255 } } },
        { -1.0f, { { 0, 51, 255, 255, 255, 255 } } },
    };

    for (const auto& c : cases)
        expectColourTable(c.cases, [&c](juce::Image& image) { ImageEffects::applyGamma(image, c.gamma); }, "gamma");
}

// The grey level divided by 256 is the position in the gradient. The positions fit weights of
// 0.30, 0.59 and 0.11, rounded per channel: full red is 76.5, taken as 77, full green 150 and full
// blue 28.
TEST(ColourEffects, GradientMapLooksUpTheGreyLevel)
{
    juce::ColourGradient gradient;
    gradient.addColour(0.0, juce::Colour(0xff102030));
    gradient.addColour(0.5, juce::Colour(0xffff0000));
    gradient.addColour(1.0, juce::Colour(0xff0000ff));

    auto colourAt = [&gradient](double position) { return gradient.getColourAtPosition(position); };

    struct Case { int r, g, b; double position; };
    const Case cases[] = {
        { 0, 0, 0, 0.0 },
        { 255, 255, 255, 255 / 256.0 },  // just short of the last stop
        { 128, 128, 128, 128 / 256.0 },  // 38 + 76 + 14
        { 255, 0, 0, 77 / 256.0 },
        { 0, 255, 0, 150 / 256.0 },
        { 0, 0, 255, 28 / 256.0 },
    };

    for (const auto& c : cases)
    {
        const auto want = colourAt(c.position);
        expectColourTable({ { c.r, c.g, c.b, want.getRed(), want.getGreen(), want.getBlue() } },
                          [&gradient](juce::Image& image) { ImageEffects::applyGradientMap(image, gradient); },
                          "gradient map");
    }

    // Confirms that 255 / 256 and 1.0 give different colours, without which the white case could
    // not tell the two positions apart.
    EXPECT_NE(colourAt(255 / 256.0), juce::Colour(0xff0000ff));

    // The two-colour form is the gradient from the first colour at 0 to the second at 1.
    auto a = makeImage(juce::Image::ARGB, 4, 4, { 30, 160, 90, 255 });
    // Needs createCopy: a plain copy of a juce::Image shares its pixels, and the second effect
    // would then run on the output of the first.
    auto b = a.createCopy();
    juce::ColourGradient twoStops;
    twoStops.addColour(0.0, juce::Colours::yellow);
    twoStops.addColour(1.0, juce::Colours::darkblue);
    ImageEffects::applyGradientMap(a, twoStops);
    ImageEffects::applyGradientMap(b, juce::Colours::yellow, juce::Colours::darkblue);
    EXPECT_EQ(allPixels(a), allPixels(b));
}

TEST(ColourEffects, SingleChannelAndNullImagesAreLeftAlone)
{
    // A single-channel pixel has one byte, so writePixel stores the 77 and ignores the other
    // entries.
    auto mask = makeImage(juce::Image::SingleChannel, 3, 3, { 77, 0, 0, 0 });
    ImageEffects::applySepia(mask);
    ImageEffects::applyGamma(mask, 2.0f);
    ImageEffects::applyGradientMap(mask, juce::Colours::red, juce::Colours::blue);

    for (const auto& px : allPixels(mask))
        EXPECT_EQ(px[0], 77);

    juce::Image null;
    ImageEffects::applySepia(null);
    ImageEffects::applyGamma(null, 2.0f);
    ImageEffects::applyGradientMap(null, juce::Colours::red, juce::Colours::blue);
    EXPECT_FALSE(null.isValid());
}
