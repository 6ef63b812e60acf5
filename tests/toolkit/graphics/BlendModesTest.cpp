/*
 * Checks blending byte by byte: small images go through ImageEffects, which writes the result into
 * the destination, and the bytes read back are compared with numbers fixed here. blendTable holds
 * the plain results of the modes, and later tests add opacity, source and destination alpha,
 * offsets and mixed formats. Two entry points are covered: blendImages, which also accepts an RGB
 * image with an ARGB one, and blendWithMode, which leaves such a mix alone. Because a call
 * overwrites its destination, loops over cases build a new one each time.
 */
#include <gtest/gtest.h>

#include "ImageTestHelpers.h"
#include "toolkit/graphics/ImageEffects.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Also the width of the row images and the length of ModeRow::b. A new pair needs one more number
// in each row of blendTable; a forgotten one would compile and be filled with 0.
constexpr int numPairs = 12;

// (S, D) pairs, and below B(S, D) for every mode in the same order.
const int pairs[numPairs][2] = {
    { 200, 100 }, { 100, 200 }, { 0, 0 }, { 255, 255 }, { 128, 128 }, { 255, 0 },
    { 0, 255 }, { 60, 127 }, { 60, 128 }, { 30, 200 }, { 127, 1 }, { 250, 5 },
};

// Expected results of one mode. The row's position in blendTable is the mode number that the tests
// pass to ImageEffects, so rows can't be sorted or moved on their own.
struct ModeRow
{
    // Compared with the library's list and looked up through getBlendModeIndex, so spelling and
    // case matter.
    const char* name;
    int b[numPairs];
};

// The numbers keep the integer rounding of the routines. Screen of (0, 0) is 1, not 0, because 255
// - ((255 * 255) >> 8) = 255 - 254. Overlay switches on D at 128: (200, 100) gives 2 * 200 * 100 /
// 255 = 156, and (100, 200) gives 255 - 2 * 155 * 55 / 255 = 189. HardLight switches on S instead,
// so its first two entries are the same two numbers swapped. The pairs (60, 127) and (60, 128) sit
// on either side of that switch.
const ModeRow blendTable[ImageEffects::numBlendModes] = {
    { "Normal",      { 200, 100, 0, 255, 128, 255, 0, 60, 60, 30, 127, 250 } },
    { "Lighten",     { 200, 200, 0, 255, 128, 255, 255, 127, 128, 200, 127, 250 } },
    { "Darken",      { 100, 100, 0, 255, 128, 0, 0, 60, 60, 30, 1, 5 } },
    { "Multiply",    { 78, 78, 0, 255, 64, 0, 0, 29, 30, 23, 0, 4 } },
    { "Average",     { 150, 150, 0, 255, 128, 127, 127, 93, 94, 115, 64, 127 } },
    { "Add",         { 255, 255, 0, 255, 255, 255, 255, 187, 188, 230, 128, 255 } },
    { "Subtract",    { 45, 45, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0 } },
    { "Difference",  { 100, 100, 0, 0, 0, 255, 255, 67, 68, 170, 126, 245 } },
    { "Negation",    { 210, 210, 0, 0, 254, 255, 255, 187, 188, 230, 128, 255 } },
    { "Screen",      { 222, 222, 1, 255, 192, 255, 255, 158, 159, 207, 128, 251 } },
    { "Exclusion",   { 144, 144, 0, 0, 128, 255, 255, 128, 128, 183, 128, 246 } },
    { "Overlay",     { 156, 189, 0, 255, 129, 0, 255, 59, 61, 158, 0, 9 } },
    { "SoftLight",   { 128, 194, 0, 255, 128, 0, 255, 93, 94, 179, 0, 7 } },
    { "HardLight",   { 189, 156, 0, 255, 129, 255, 0, 59, 60, 47, 0, 246 } },
    { "ColorDodge",  { 255, 255, 0, 255, 255, 255, 255, 120, 120, 139, 128, 255 } },
    { "ColorBurn",   { 115, 57, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0 } },
    { "LinearDodge", { 255, 255, 0, 255, 255, 255, 255, 187, 188, 230, 128, 255 } },
    { "LinearBurn",  { 45, 45, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0 } },
    { "LinearLight", { 145, 244, 0, 255, 128, 0, 254, 59, 60, 174, 0, 5 } },
    { "VividLight",  { 185, 230, 0, 255, 128, 0, 0, 59, 60, 69, 0, 127 } },
    { "PinLight",    { 200, 144, 0, 255, 128, 0, 254, 60, 60, 144, 2, 10 } },
    { "HardMix",     { 255, 255, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0 } },
    { "Reflect",     { 255, 181, 0, 255, 129, 255, 255, 28, 28, 16, 63, 250 } },
    { "Glow",        { 181, 255, 0, 255, 129, 255, 255, 82, 84, 177, 0, 5 } },
    { "Phoenix",     { 155, 155, 255, 255, 255, 0, 0, 188, 187, 85, 129, 10 } },
};

// Channel c of pixel i carries pair (i + c) % numPairs, so channels cannot be mixed up unnoticed.
int pairIndex(int pixel, int channel) { return (pixel + channel) % numPairs; }

// Builds the S row when which is 0 and the D row when it is 1. Both use pairIndex, so the same
// pixel and channel of the two images hold the two halves of one pair. For RGB, writePixel stops
// after three bytes and alpha is dropped.
juce::Image makePairRow(juce::Image::PixelFormat format, int which, int alpha)
{
    juce::Image image(format, numPairs, 1, true);

    for (int i = 0; i < numPairs; ++i)
        writePixel(image, i, 0, { pairs[pairIndex(i, 0)][which], pairs[pairIndex(i, 1)][which],
                                  pairs[pairIndex(i, 2)][which], alpha });

    return image;
}
} // namespace

// Ties names, mode numbers and blendTable together; the other tests index the table by mode and
// depend on this order.
TEST(BlendModes, NamesAndIndices)
{
    const auto& names = ImageEffects::getBlendModeNames();
    // ASSERT ends the test on a wrong count, before the loop indexes the list.
    ASSERT_EQ(names.size(), 25);

    for (int m = 0; m < ImageEffects::numBlendModes; ++m)
    {
        EXPECT_EQ(names[m], blendTable[m].name);
        EXPECT_EQ(ImageEffects::getBlendModeIndex(blendTable[m].name), m);
    }

    // The lookup is case-sensitive: "Screen" is a mode, "screen" is not.
    EXPECT_EQ(ImageEffects::getBlendModeIndex("screen"), -1);
    EXPECT_EQ(ImageEffects::getBlendModeIndex(""), -1);
}

// The format selects the routine set: RGB images run the opaque-source set, ARGB images the
// source-alpha set. Each mode is tried on 12 pixels with three channels, so each pair is met once
// in blue, once in green and once in red.
TEST(BlendModes, EveryModeComputesItsBlendFunctionInBothRoutineSets)
{
    // At full opacity over an opaque destination both sets store B(S, D) itself.
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        for (int m = 0; m < ImageEffects::numBlendModes; ++m)
        {
            // Rebuilt for each mode, since the call replaces D with the result and the next mode
            // would otherwise blend onto that.
            auto destination = makePairRow(format, 1, 255);
            const auto source = makePairRow(format, 0, 255);
            ImageEffects::blendImages(destination, source, m, 1.0f, {});

            for (int i = 0; i < numPairs; ++i)
            {
                const auto px = readPixel(destination, i, 0);

                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(px[static_cast<size_t>(c)], blendTable[m].b[pairIndex(i, c)])
                        << blendTable[m].name << " S=" << pairs[pairIndex(i, c)][0] << " D=" << pairs[pairIndex(i, c)][1]
                        << (format == juce::Image::RGB ? " rgb" : " argb");

                // Says something about the routine for ARGB; for RGB readPixel supplies the 255
                // itself.
                EXPECT_EQ(px[3], 255);
            }
        }
    }
}

// Single-pixel ARGB blends where both alphas and the opacity vary. Third case: h = 128 * 0.5 / 255
// = 0.251, so 100 * 0.749 + 200 * 0.251 = 125.098, stored as 125. With both alphas 0 the divisor
// (1 - h) w + h is 0, and the expected colour is 0 rather than the 40 that was there.
TEST(BlendModes, SourceAlphaCompositing)
{
    struct Case
    {
        int mode, s, d, sourceAlpha, destinationAlpha;
        float alpha;
        int expected;
    };

    // Expected bytes from h = Sa * alpha / 255, then D (1 - h) + B h over opaque pixels,
    // or (B h + D w (1 - h)) / ((1 - h) w + h) with w = Da / 255, truncated.
    const Case cases[] = {
        { ImageEffects::Normal, 200, 100, 255, 255, 1.0f, 200 },
        { ImageEffects::Normal, 200, 100, 255, 255, 0.0f, 100 },
        { ImageEffects::Normal, 200, 100, 128, 255, 0.5f, 125 },   // 125.098
        { ImageEffects::Normal, 200, 50, 255, 128, 1.0f, 200 },
        { ImageEffects::Normal, 90, 40, 100, 100, 0.8f, 66 },      // 66.913
        { ImageEffects::Normal, 90, 40, 0, 0, 0.7f, 0 },           // A = 0
        { ImageEffects::Multiply, 128, 128, 200, 255, 1.0f, 77 },  // 77.804
        { ImageEffects::Screen, 0, 0, 77, 255, 0.9f, 0 },          // 0.272
        { ImageEffects::Overlay, 200, 100, 255, 200, 0.6f, 136 },  // 136.773
    };

    for (const auto& c : cases)
    {
        // makeImage stores the bytes as given, without premultiplying, so a colour byte may be
        // larger than the alpha beside it.
        auto destination = makeImage(juce::Image::ARGB, 1, 1, { c.d, c.d, c.d, c.destinationAlpha });
        const auto source = makeImage(juce::Image::ARGB, 1, 1, { c.s, c.s, c.s, c.sourceAlpha });
        ImageEffects::blendImages(destination, source, c.mode, c.alpha, {});

        // The destination's alpha byte is never changed.
        EXPECT_EQ(readPixel(destination, 0, 0), (Px { c.expected, c.expected, c.expected, c.destinationAlpha }))
            << blendTable[c.mode].name << " S=" << c.s << " D=" << c.d << " Sa=" << c.sourceAlpha
            << " Da=" << c.destinationAlpha << " alpha=" << c.alpha;
    }
}

// The same check for RGB, where no alpha takes part and the opacity alone is the weight.
// SoftLight: B(60, 200) = 185, and 185 * 0.9 + 200 * 0.1 = 186.5 is cut to 186, not rounded up.
TEST(BlendModes, OpaqueSourceCompositing)
{
    struct Case { int mode, s, d; float alpha; int expected; };

    // B x + D (1 - x) with x = alpha, truncated.
    const Case cases[] = {
        { ImageEffects::Normal, 201, 100, 0.37f, 137 },  // 137.37
        { ImageEffects::Multiply, 128, 128, 0.5f, 96 },
        { ImageEffects::SoftLight, 60, 200, 0.9f, 186 }, // 186.5
        { ImageEffects::Normal, 201, 100, 0.0f, 100 },
    };

    for (const auto& c : cases)
    {
        auto destination = makeImage(juce::Image::RGB, 1, 1, { c.d, c.d, c.d, 255 });
        const auto source = makeImage(juce::Image::RGB, 1, 1, { c.s, c.s, c.s, 255 });
        ImageEffects::blendImages(destination, source, c.mode, c.alpha, {});
        EXPECT_EQ(readPixel(destination, 0, 0), (Px { c.expected, c.expected, c.expected, 255 }))
            << blendTable[c.mode].name << " alpha=" << c.alpha;
    }
}

TEST(BlendModes, RgbSourceOverArgbDestinationKeepsDestinationAlpha)
{
    // The opaque-source set runs on the converted copy: B x + D (1 - x) whatever Da is.
    // (The source-alpha set would give (200 * 0.5 + 100 * 0.392 * 0.5) / 0.696 = 171.8 here.)
    auto destination = makeImage(juce::Image::ARGB, 2, 1, { 100, 100, 100, 100 });
    // A fully transparent pixel, to show that Da has no part in the weighting.
    writePixel(destination, 1, 0, { 0, 0, 0, 0 });
    const auto source = makeImage(juce::Image::RGB, 2, 1, { 200, 200, 200, 255 });

    ImageEffects::blendImages(destination, source, ImageEffects::Normal, 0.5f, {});

    EXPECT_EQ(readPixel(destination, 0, 0), (Px { 150, 150, 150, 100 }));
    // 200 * 0.5 + 0 * 0.5 = 100 is stored although alpha stays 0.
    EXPECT_EQ(readPixel(destination, 1, 0), (Px { 100, 100, 100, 0 }));
}

TEST(BlendModes, ArgbSourceOverRgbDestinationStaysInsideTheImage)
{
    // An RGB destination has three bytes per pixel: the source, converted to RGB (drawn over
    // black), is blended with the opaque-source routine.
    auto destination = makeImage(juce::Image::RGB, 3, 2, { 10, 20, 30, 255 });
    // Opaque, so drawing it over black keeps 40, 80, 120, and Add gives 10 + 40, 20 + 80 and 30 +
    // 120.
    const auto source = makeImage(juce::Image::ARGB, 3, 2, { 40, 80, 120, 255 });

    ImageEffects::blendImages(destination, source, ImageEffects::Add, 1.0f, {});

    for (const auto& px : allPixels(destination))
        EXPECT_EQ(px, (Px { 50, 100, 150, 255 }));
}

TEST(BlendModes, RegionFollowsTheOffset)
{
    // The offset is where the source's top left pixel lands in the destination; changed lists the
    // destination pixels that are then covered.
    struct Case { int ox, oy; std::vector<std::pair<int, int>> changed; };

    // A 2 by 2 source over a 3 by 3 destination.
    const Case cases[] = {
        { 0, 0, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } },
        { 2, 1, { { 2, 1 }, { 2, 2 } } },
        { -1, -1, { { 0, 0 } } },
        { -1, 2, { { 0, 2 } } },
        { 3, 0, {} },
        { 0, -2, {} },
        { -5, 7, {} },
    };

    for (const auto& c : cases)
    {
        auto destination = makeImage(juce::Image::ARGB, 3, 3, { 1, 2, 3, 255 });
        auto source = juce::Image(juce::Image::ARGB, 2, 2, true);

        // Each source pixel is marked by its position.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                writePixel(source, x, y, { 100 + x, 100 + y, 200, 255 });

        ImageEffects::blendImages(destination, source, ImageEffects::Normal, 1.0f, { c.ox, c.oy });

        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 3; ++x)
            {
                const bool changed = std::find(c.changed.begin(), c.changed.end(), std::make_pair(x, y)) != c.changed.end();
                // Maps a destination pixel back to its source pixel by taking off the offset. With
                // offset (-1, -1), pixel (0, 0) shows source pixel (1, 1), whose mark is 101, 101.
                const Px expected = changed ? Px { 100 + x - c.ox, 100 + y - c.oy, 200, 255 } : Px { 1, 2, 3, 255 };
                EXPECT_EQ(readPixel(destination, x, y), expected) << "offset " << c.ox << "," << c.oy << " at " << x << "," << y;
            }
        }
    }
}

TEST(BlendModes, InvalidRequestsChangeNothing)
{
    const auto fresh = [] { return makeImage(juce::Image::ARGB, 2, 2, { 10, 20, 30, 255 }); };
    const auto source = makeImage(juce::Image::ARGB, 2, 2, { 200, 200, 200, 255 });

    // The valid modes are 0 to 24, so 25 is the first number past the end.
    for (int mode : { 25, 26, -1, 1000 })
    {
        auto destination = fresh();
        ImageEffects::blendImages(destination, source, mode, 1.0f, {});
        ImageEffects::blendWithMode(destination, source, mode, 1.0f, {});
        EXPECT_EQ(readPixel(destination, 0, 0), (Px { 10, 20, 30, 255 })) << mode;
    }

    auto destination = fresh();
    // Neither a null source nor a single-channel one may alter the destination, even at full
    // opacity.
    ImageEffects::blendImages(destination, juce::Image(), ImageEffects::Normal, 1.0f, {});
    ImageEffects::blendImages(destination, juce::Image(juce::Image::SingleChannel, 2, 2, true), ImageEffects::Normal, 1.0f, {});
    EXPECT_EQ(readPixel(destination, 0, 0), (Px { 10, 20, 30, 255 }));

    juce::Image null;
    ImageEffects::blendImages(null, source, ImageEffects::Normal, 1.0f, {});

    // A single-channel destination starts at 0 and the source is 200, so a blend would show in the
    // byte read below.
    auto mask = juce::Image(juce::Image::SingleChannel, 2, 2, true);
    ImageEffects::blendImages(mask, source, ImageEffects::Normal, 1.0f, {});
    const juce::Image::BitmapData maskData(mask, juce::Image::BitmapData::readOnly);
    EXPECT_EQ(maskData.getPixelPointer(0, 0)[0], 0);
}

// Opacity below 0 acts as 0 and above 1 as 1, infinity included. NaN compares false with both
// limits and can slip through a plain clamp, so it has its own case: it counts as 0 and leaves D
// at 100.
TEST(BlendModes, OpacityIsClampedToTheUnitRange)
{
    struct Case { float alpha; int expected; };
    const Case cases[] = {
        { 1.5f, 200 },
        { 1.0e9f, 200 },
        { -0.5f, 100 },
        { std::numeric_limits<float>::quiet_NaN(), 100 },
        { std::numeric_limits<float>::infinity(), 200 },
    };

    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (const auto& c : cases)
        {
            auto destination = makeImage(format, 1, 1, { 100, 100, 100, 255 });
            const auto source = makeImage(format, 1, 1, { 200, 200, 200, 255 });
            ImageEffects::blendImages(destination, source, ImageEffects::Normal, c.alpha, {});
            EXPECT_EQ(readPixel(destination, 0, 0)[0], c.expected) << c.alpha;
        }
    }
}

// Source and destination share one block of pixels here. Working down the rows in place would copy
// row 0 into row 1, then that copy into row 2, and end with 0 everywhere.
TEST(BlendModes, BlendingAnImageOntoItselfReadsTheOriginal)
{
    auto image = juce::Image(juce::Image::ARGB, 1, 4, true);

    for (int y = 0; y < 4; ++y)
        writePixel(image, 0, y, { 10 * y, 10 * y, 10 * y, 255 });

    // Each row takes the row above it, as it was before the call.
    ImageEffects::blendImages(image, image, ImageEffects::Normal, 1.0f, { 0, 1 });

    // Row 0 is not covered by the shifted source and keeps its own value.
    const int expected[4] = { 0, 0, 10, 20 };

    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(readPixel(image, 0, y)[0], expected[y]) << y;
}

TEST(BlendModes, BlendWithModePicksTheTableOfTheDestinationFormat)
{
    // ARGB: the source-alpha table honours the source's alpha.
    auto argb = makeImage(juce::Image::ARGB, 1, 1, { 100, 100, 100, 255 });
    // Source alpha 0 makes h = 0, so D stays 100. The opaque-source routine would have stored 200.
    ImageEffects::blendWithMode(argb, makeImage(juce::Image::ARGB, 1, 1, { 200, 200, 200, 0 }),
                                ImageEffects::Normal, 1.0f, {});
    EXPECT_EQ(readPixel(argb, 0, 0), (Px { 100, 100, 100, 255 }));

    auto rgb = makeImage(juce::Image::RGB, 1, 1, { 100, 100, 100, 255 });
    // |200 - 100| is 100 again, so the Normal call that follows starts from the same pixel.
    ImageEffects::blendWithMode(rgb, makeImage(juce::Image::RGB, 1, 1, { 200, 200, 200, 255 }),
                                ImageEffects::Difference, 1.0f, {});
    EXPECT_EQ(readPixel(rgb, 0, 0), (Px { 100, 100, 100, 255 }));
    ImageEffects::blendWithMode(rgb, makeImage(juce::Image::RGB, 1, 1, { 250, 250, 250, 255 }),
                                ImageEffects::Normal, 1.0f, {});
    EXPECT_EQ(readPixel(rgb, 0, 0), (Px { 250, 250, 250, 255 }));

    // Mixed formats are the compositing entry point's job: nothing happens here.
    auto mixed = makeImage(juce::Image::ARGB, 1, 1, { 100, 100, 100, 255 });
    ImageEffects::blendWithMode(mixed, makeImage(juce::Image::RGB, 1, 1, { 250, 250, 250, 255 }),
                                ImageEffects::Normal, 1.0f, {});
    EXPECT_EQ(readPixel(mixed, 0, 0), (Px { 100, 100, 100, 255 }));
}
