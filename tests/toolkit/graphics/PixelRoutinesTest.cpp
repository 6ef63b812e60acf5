/*
 * Tests the routines that work on rows and neighbourhoods: the row driver, the soften and sharpen
 * passes, and the hue, saturation and lightness adjustment. The passes run on one 4 by 3 picture
 * whose results are written out in full, once as RGB and once as ARGB. They give the image new
 * pixel data instead of changing it in place, so other images that share the old data keep it. The
 * adjustment is tested through its percent-based entry points and through adjustHslRow, which
 * takes a saturation factor and handles one row of an open bitmap. The remaining tests cover
 * limits such as null images, clamped sums and non-finite settings.
 */
#include <gtest/gtest.h>

#include "ImageTestHelpers.h"
#include "toolkit/graphics/ImageEffects.h"

#include <limits>
#include <memory>

using namespace mivo;
using namespace mivo::test;

namespace
{
// A 4 by 3 test picture: (blue, green, red) per pixel, rows top to bottom.
const int input[3][4][3] = {
    { { 0, 5, 0 }, { 37, 58, 90 }, { 74, 217, 180 }, { 111, 226, 255 } },
    { { 91, 22, 9 }, { 128, 75, 18 }, { 165, 234, 27 }, { 202, 243, 200 } },
    { { 182, 39, 255 }, { 219, 92, 0 }, { 0, 251, 36 }, { 37, 4, 100 } },
};

// 3 by 3 averages with clamped neighbours, rounded down.
const int softened[3][4][3] = {
    { { 42, 28, 24 }, { 67, 99, 66 }, { 104, 172, 143 }, { 129, 228, 200 } },
    { { 103, 39, 70 }, { 99, 110, 68 }, { 108, 155, 100 }, { 104, 183, 150 } },
    { { 164, 51, 117 }, { 131, 121, 70 }, { 111, 138, 57 }, { 79, 137, 99 } },
};

// 5c minus the four edge neighbours, clamped to 0..255.
const int sharpened[3][4][3] = {
    { { 0, 0, 0 }, { 0, 0, 162 }, { 0, 255, 255 }, { 57, 218, 255 } },
    { { 54, 0, 0 }, { 128, 0, 0 }, { 255, 255, 0 }, { 255, 255, 255 } },
    { { 236, 3, 255 }, { 255, 3, 0 }, { 0, 255, 17 }, { 0, 0, 64 } },
};

// Gives each of the 12 pixels its own alpha, from 100 to 210, so an alpha copied from a neighbour
// is noticed.
int alphaAt(int x, int y) { return 100 + 30 * x + 10 * y; }

// Returns a new picture on each call, because the passes replace the content of the image they
// get.
juce::Image makeTestPicture(juce::Image::PixelFormat format)
{
    juce::Image image(format, 4, 3, true);

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            writePixel(image, x, y, { input[y][x][0], input[y][x][1], input[y][x][2], alphaAt(x, y) });

    return image;
}

// Compares colours by position, and alpha only on request: for RGB readPixel reports 255, which
// would not match alphaAt. A failed ASSERT here leaves this helper, not the calling test.
void expectPicture(const juce::Image& image, const int (&expected)[3][4][3], bool alphaKept)
{
    ASSERT_EQ(image.getWidth(), 4);
    ASSERT_EQ(image.getHeight(), 3);

    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const auto px = readPixel(image, x, y);

            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(px[static_cast<size_t>(c)], expected[y][x][c]) << "x=" << x << " y=" << y << " channel " << c;

            if (alphaKept)
                EXPECT_EQ(px[3], alphaAt(x, y)) << "x=" << x << " y=" << y;
        }
    }
}
} // namespace

TEST(PixelRoutines, RowDriverVisitsRowsInOrder)
{
    std::vector<int> rows;
    ImageEffects::forEachRow(5, [&rows](int r) { rows.push_back(r); });
    EXPECT_EQ(rows, std::vector<int>({ 0, 1, 2, 3, 4 }));

    // With no rows, or a negative count, the function must not be called at all.
    for (int count : { 0, -3 })
    {
        bool called = false;
        ImageEffects::forEachRow(count, [&called](int) { called = true; });
        EXPECT_FALSE(called) << count;
    }

    // The driver owns the function and lets it go before it returns.
    std::weak_ptr<int> watch;
    {
        auto held = std::make_shared<int>(2);
        watch = held;
        // Moving held into the closure leaves no strong reference outside it and its copies. watch
        // therefore expires only when the driver has kept none of them.
        ImageEffects::forEachRow(1, [held = std::move(held)](int) {});
    }
    EXPECT_TRUE(watch.expired());
}

// At the top left corner clamping counts the pixel itself four times, the right and lower
// neighbours twice and the diagonal one once. For blue that is (4 * 0 + 2 * 37 + 2 * 91 + 128) / 9
// = 42.67, stored as 42.
TEST(PixelRoutines, SoftenAveragesNineClampedNeighbours)
{
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        auto image = makeTestPicture(format);
        ImageEffects::softenImage(image);
        EXPECT_EQ(image.getFormat(), format);
        expectPicture(image, softened, format == juce::Image::ARGB);
    }
}

// The red of pixel (1, 0) has no row above, so its own 90 stands in: 5 * 90 - 90 - 0 - 180 - 18 =
// 162. At (0, 0) blue comes to 0 - 0 - 0 - 37 - 91 = -128 and is stored as 0.
TEST(PixelRoutines, SharpenSubtractsEdgeNeighbours)
{
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        auto image = makeTestPicture(format);
        ImageEffects::sharpenImage(image);
        EXPECT_EQ(image.getFormat(), format);
        expectPicture(image, sharpened, format == juce::Image::ARGB);
    }
}

TEST(PixelRoutines, PassesReplaceThePixelDataOfThePassedImageOnly)
{
    auto image = makeTestPicture(juce::Image::ARGB);
    // A second handle to the same pixels. It also keeps the old data alive, so the new data can't
    // reuse its address and the pointer comparison below is reliable.
    const auto sharedOldData = image;

    ImageEffects::applySoften(image);

    EXPECT_NE(image.getPixelData(), sharedOldData.getPixelData());
    EXPECT_EQ(readPixel(sharedOldData, 0, 0), (Px { 0, 5, 0, 100 }));
    EXPECT_EQ(readPixel(image, 0, 0), (Px { 42, 28, 24, 100 }));
}

// Both kernels have weights that sum to 1 (9 / 9 and 5 - 4), so a flat area must not drift. In a 1
// by 1 image all neighbours clamp to the pixel itself, which gives the same result.
TEST(PixelRoutines, FixedPointsAndClampedExtremes)
{
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        // Uniform images and single pixels stay as they are.
        for (auto size : { std::pair<int, int> { 5, 4 }, std::pair<int, int> { 1, 1 } })
        {
            // Both functions must have the same signature to stand in one list.
            for (auto pass : { &ImageEffects::softenImage, &ImageEffects::sharpenImage })
            {
                auto image = makeImage(format, size.first, size.second, { 17, 130, 250, 200 });
                const auto before = allPixels(image);
                pass(image);
                EXPECT_EQ(allPixels(image), before);
            }
        }

        // A white pixel in black: 1275 clamps to 255; a black neighbour gives -255, clamped to 0.
        auto dot = makeImage(format, 3, 3, { 0, 0, 0, 255 });
        writePixel(dot, 1, 1, { 255, 255, 255, 255 });
        ImageEffects::applySharpen(dot);
        EXPECT_EQ(readPixel(dot, 1, 1), (Px { 255, 255, 255, 255 }));
        EXPECT_EQ(readPixel(dot, 1, 0), (Px { 0, 0, 0, 255 }));
        // The corner touches the white pixel diagonally, and diagonals have no weight in the
        // sharpen pass.
        EXPECT_EQ(readPixel(dot, 0, 0), (Px { 0, 0, 0, 255 }));
    }
}

TEST(PixelRoutines, PassesSkipImagesWithoutColourPixels)
{
    juce::Image null;
    ImageEffects::softenImage(null);
    ImageEffects::sharpenImage(null);
    EXPECT_FALSE(null.isValid());

    auto mask = juce::Image(juce::Image::SingleChannel, 3, 3, true);
    const auto data = mask.getPixelData();
    ImageEffects::softenImage(mask);
    // Settings that would visibly change a colour image. The unchanged data pointer shows that the
    // image was not given new pixel data either.
    ImageEffects::adjustHueSaturationLightness(mask, 90.0f, 0.0f, 50.0f);
    EXPECT_EQ(mask.getPixelData(), data);
}

TEST(PixelRoutines, RepeatedSoftenPassesSpreadFurther)
{
    // Three passes move a dot's energy three pixels out; each pass is exactly one 3 by 3 step.
    auto image = makeImage(juce::Image::RGB, 9, 1, { 0, 0, 0, 255 });
    writePixel(image, 4, 0, { 255, 255, 255, 255 });

    // Each pass drops its fractions before the next starts. The middle ends as (56 + 85 + 56) / 3
    // = 65.67, so 65, whereas a single wide kernel would give 255 * 7 / 27 = 66.1, so 66.
    for (int i = 0; i < 3; ++i)
        ImageEffects::softenImage(image);

    // One row: the clamped rows above and below repeat it, so each pass is (l + c + r) * 3 / 9.
    // Pass 1: 85 at x=3..5; pass 2: 28, 56, 85, 56, 28; pass 3: 9, 28, 56, 65, 56, 28, 9.
    const int expected[9] = { 0, 9, 28, 56, 65, 56, 28, 9, 0 };

    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(readPixel(image, x, 0)[0], expected[x]) << x;
}

// 1024 is the saturation factor for 100 %. The trip through hue and back may round a colour byte
// by one, but alpha must come back exactly.
TEST(PixelRoutines, HslRowNeutralSettingsKeepColoursWithinRounding)
{
    auto image = makeTestPicture(juce::Image::ARGB);
    const auto before = allPixels(image);

    {
        // The inner block closes the writable view before allPixels opens the image for reading.
        juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < 3; ++y)
            ImageEffects::adjustHslRow(bitmap, 4, 1024.0f, 0.0f, 0.0f, y);
    }

    const auto after = allPixels(image);

    for (size_t i = 0; i < before.size(); ++i)
    {
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(after[i][c], before[i][c], 1) << i;

        EXPECT_EQ(after[i][3], before[i][3]);
    }
}

// The lightness cases blend towards white or black with a strength F that is scaled by the pixel's
// alpha. Darker: 100 * 181 >> 8 = 70. The alpha step uses 256 - F, so F = 0 keeps alpha exactly;
// with 255 - F, 201 would fall to 255 * 201 >> 8 = 200.
TEST(PixelRoutines, HslSaturationHueAndLightness)
{
    struct Case
    {
        const char* what;
        juce::Image::PixelFormat format;
        // Bytes in blue, green, red, alpha order, so { 0, 0, 255, 255 } is red.
        Px in;
        // Hue in degrees, saturation and lightness in percent. Saturation 100 and the other two at
        // 0 are neutral.
        float hue, saturation, lightness;
        Px expected;
    };

    const Case cases[] = {
        // Intensity of (r 200, g 100, b 50) is 124: no saturation leaves grey.
        { "grey", juce::Image::RGB, { 50, 100, 200, 255 }, 0.0f, 0.0f, 0.0f, { 124, 124, 124, 255 } },
        { "grey argb", juce::Image::ARGB, { 50, 100, 200, 255 }, 0.0f, 0.0f, 0.0f, { 124, 124, 124, 255 } },
        // Red turned by 120 degrees is green, by -120 blue.
        { "hue +120", juce::Image::RGB, { 0, 0, 255, 255 }, 120.0f, 100.0f, 0.0f, { 0, 255, 0, 255 } },
        { "hue -120", juce::Image::RGB, { 0, 0, 255, 255 }, -120.0f, 100.0f, 0.0f, { 255, 0, 0, 255 } },
        { "hue +3 turns", juce::Image::RGB, { 0, 0, 255, 255 }, 1080.0f, 100.0f, 0.0f, { 0, 0, 255, 255 } },
        // Full lightness: F = 255, colour (255 * 255) >> 8 = 254, opaque alpha stays 255.
        { "white", juce::Image::ARGB, { 10, 120, 240, 255 }, 0.0f, 100.0f, 100.0f, { 254, 254, 254, 255 } },
        { "black", juce::Image::ARGB, { 10, 120, 240, 255 }, 0.0f, 100.0f, -100.0f, { 0, 0, 0, 255 } },
        // Grey 100 at alpha 201, lightness 37: F = trunc(37 * 2.55 * 201 / 255) = 74,
        // colour (74 * 255 + 100 * 181) >> 8 = 144, alpha 74 + ((182 * 201) >> 8) = 216.
        { "lighter, translucent", juce::Image::ARGB, { 100, 100, 100, 201 }, 0.0f, 100.0f, 37.0f, { 144, 144, 144, 216 } },
        { "darker, translucent", juce::Image::ARGB, { 100, 100, 100, 201 }, 0.0f, 100.0f, -37.0f, { 70, 70, 70, 216 } },
        // RGB: F = trunc(94.35) = 94, (94 * 255 + 100 * 161) >> 8 = 156.
        { "lighter, rgb", juce::Image::RGB, { 100, 100, 100, 255 }, 0.0f, 100.0f, 37.0f, { 156, 156, 156, 255 } },
        // A transparent pixel stays transparent: F scales with alpha 0.
        { "transparent", juce::Image::ARGB, { 0, 0, 0, 0 }, 0.0f, 100.0f, 80.0f, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto image = makeImage(c.format, 2, 2, c.in);
        ImageEffects::adjustHueSaturationLightness(image, c.hue, c.saturation, c.lightness);

        for (const auto& px : allPixels(image))
            EXPECT_EQ(px, c.expected) << c.what;
    }
}

TEST(PixelRoutines, HslSaturationAbove100IsStretched)
{
    // 150 % maps to 250 %, i.e. a factor of 2560: (r 200, g 100, b 50) around intensity 124
    // becomes r 314 -> 255, g 64, b -61 -> 0.
    auto viaPercent = makeImage(juce::Image::RGB, 1, 1, { 50, 100, 200, 255 });
    ImageEffects::applyHSL(viaPercent, 0.0f, 150.0f, 0.0f);

    auto viaFactor = makeImage(juce::Image::RGB, 1, 1, { 50, 100, 200, 255 });
    {
        juce::Image::BitmapData bitmap(viaFactor, juce::Image::BitmapData::readWrite);
        ImageEffects::adjustHslRow(bitmap, 1, 2560.0f, 0.0f, 0.0f, 0);
    }

    // Pins the mapping from percent to factor, as 2560 / 1024 = 2.5. The checks below then pin the
    // colours themselves, e.g. green 124 + 2.5 * (100 - 124) = 64.
    EXPECT_EQ(readPixel(viaPercent, 0, 0), readPixel(viaFactor, 0, 0));
    const auto px = readPixel(viaPercent, 0, 0);
    EXPECT_NEAR(px[2], 255, 1);
    EXPECT_NEAR(px[1], 64, 1);
    EXPECT_NEAR(px[0], 0, 1);
}

TEST(PixelRoutines, HslToleratesHostileValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Non-finite script values count as 0; huge hue shifts terminate.
    auto nanHue = makeImage(juce::Image::ARGB, 2, 2, { 50, 100, 200, 255 });
    ImageEffects::adjustHueSaturationLightness(nanHue, nan, 100.0f, 0.0f);
    const auto px = readPixel(nanHue, 0, 0);
    EXPECT_NEAR(px[0], 50, 1);
    EXPECT_NEAR(px[1], 100, 1);
    EXPECT_NEAR(px[2], 200, 1);

    auto infSaturation = makeImage(juce::Image::ARGB, 2, 2, { 50, 100, 200, 255 });
    // Infinity counts as 0 instead of being limited to the largest saturation, so the result is
    // the grey of the intensity, 124.
    ImageEffects::adjustHueSaturationLightness(infSaturation, 0.0f, inf, nan);
    EXPECT_EQ(readPixel(infSaturation, 0, 0), (Px { 124, 124, 124, 255 }));

    auto hugeHue = makeImage(juce::Image::ARGB, 2, 2, { 50, 100, 200, 255 });
    ImageEffects::adjustHueSaturationLightness(hugeHue, 1.0e30f, 100.0f, 0.0f);
    ImageEffects::adjustHueSaturationLightness(hugeHue, -1.0e30f, 100.0f, 0.0f);
    // The colour after such a shift depends on float precision, so alpha is the value compared.
    EXPECT_EQ(readPixel(hugeHue, 0, 0)[3], 255);

    auto huge = makeImage(juce::Image::RGB, 1, 1, { 50, 100, 200, 255 });
    // Finite values are limited, not zeroed: lightness acts as 100 and gives 254, the same white
    // as in the table above.
    ImageEffects::adjustHueSaturationLightness(huge, 0.0f, 1.0e30f, 1.0e30f);
    EXPECT_EQ(readPixel(huge, 0, 0), (Px { 254, 254, 254, 255 }));

    // Rows and widths outside the bitmap are ignored.
    auto image = makeImage(juce::Image::RGB, 2, 2, { 50, 100, 200, 255 });
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
    // The bitmap has rows 0 and 1, so rows 7 and -1 must be skipped. In the last call the row
    // exists, and the width of 100 has to be cut to the bitmap's 2 pixels.
    ImageEffects::adjustHslRow(bitmap, 100, 0.0f, 0.5f, 50.0f, 7);
    ImageEffects::adjustHslRow(bitmap, 100, 0.0f, 0.5f, 50.0f, -1);
    ImageEffects::adjustHslRow(bitmap, 100, 1024.0f, 0.0f, 0.0f, 0);
}
