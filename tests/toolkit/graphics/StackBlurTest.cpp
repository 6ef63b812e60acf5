/*
 * Runs ImageEffects::stackBlur on small images and compares the raw bytes afterwards with
 * hand-computed numbers or with a second blurred image. The blur works in place, so a test that
 * needs the unblurred pixels takes a copy or builds the pattern again. Expected values at radius 2
 * come from weights 1 2 3 2 1 with sum 9, applied along rows and then along columns. Pixels are
 * handled as four ints, of which a single-channel image uses the first.
 */
#include <gtest/gtest.h>

#include "ImageTestHelpers.h"
#include "toolkit/graphics/ImageEffects.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::Image singleBrightPixel(juce::Image::PixelFormat format, int size, int value)
{
    auto image = makeImage(format, size, size, { 0, 0, 0, 0 });
    // An odd size puts the pixel in the exact middle: size 9 gives 4, so radius 2 reaches from 2
    // to 6 and stays off the edges. All four values are equal, so one table of results fits each
    // format.
    writePixel(image, size / 2, size / 2, { value, value, value, value });
    return image;
}

std::vector<int> firstChannel(const juce::Image& image)
{
    std::vector<int> values;

    for (const auto& px : allPixels(image))
        values.push_back(px[0]);

    return values;
}

// Byte patterns whose horizontal neighbours differ, so that every radius gives its own result.
juce::Image stripes(juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image(format, w, h, true);

    // The factors make the bytes wrap at different places: in row 0 the first byte runs 0, 37, 74
    // up to 222 at x = 6, then 259 % 256 = 3. The third byte depends on y alone, so it changes
    // only from row to row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            writePixel(image, x, y, { (x * 37 + y * 11) % 256, (x * 91) % 256, (y * 53) % 256, (x * y * 7) % 256 });

    return image;
}
} // namespace

TEST(StackBlur, OneBrightPixelSpreadsIntoATriangleSquare)
{
    // Weights 1 2 3 2 1 per axis at radius 2, each pass rounded down.
    const int expected[5][5] = {
        { 3, 6, 9, 6, 3 },
        { 6, 12, 18, 12, 6 },
        { 9, 18, 28, 18, 9 },
        { 6, 12, 18, 12, 6 },
        { 3, 6, 9, 6, 3 },
    };

    for (auto format : { juce::Image::SingleChannel, juce::Image::RGB, juce::Image::ARGB })
    {
        // The row pass turns 255 into 28 56 85 56 28 (255 / 9, 510 / 9, 765 / 9). The column pass
        // then weights each of these again: the middle gives 85 * 3 / 9 = 28, a corner 28 / 9 = 3.
        auto image = singleBrightPixel(format, 9, 255);
        ImageEffects::stackBlur(image, 2);

        const int bytes = format == juce::Image::SingleChannel ? 1 : (format == juce::Image::RGB ? 3 : 4);

        for (int y = 0; y < 9; ++y)
        {
            for (int x = 0; x < 9; ++x)
            {
                const bool inside = x >= 2 && x <= 6 && y >= 2 && y <= 6;
                const int want = inside ? expected[y - 2][x - 2] : 0;
                const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);

                for (int c = 0; c < bytes; ++c)
                    EXPECT_EQ(data.getPixelPointer(x, y)[c], want) << "format " << format << " x=" << x << " y=" << y << " byte " << c;
            }
        }
    }
}

TEST(StackBlur, RadiusIsClampedToTwoUpTo254)
{
    // Small radii rise to 2, while -1 lands at the upper end, 254, and not at the lower one.
    struct Case { int radius; int sameAs; };
    const Case cases[] = { { 0, 2 }, { 1, 2 }, { -1, 254 }, { 300, 254 }, { 1000000, 254 } };

    for (const auto& c : cases)
    {
        auto a = stripes(juce::Image::ARGB, 600, 7);
        // A juce::Image shares its pixels when assigned, so without a real copy both blurs would
        // run on the same image.
        auto b = a.createCopy();
        ImageEffects::stackBlur(a, c.radius);
        ImageEffects::stackBlur(b, c.sameAs);
        EXPECT_EQ(allPixels(a), allPixels(b)) << "radius " << c.radius;
    }

    // Guards the comparisons above: they would also hold if the radius had no effect at all.
    auto r3 = stripes(juce::Image::ARGB, 40, 7);
    auto r2 = r3.createCopy();
    ImageEffects::stackBlur(r3, 3);
    ImageEffects::stackBlur(r2, 2);
    EXPECT_NE(allPixels(r3), allPixels(r2));
}

TEST(StackBlur, UniformImagesStayUnchanged)
{
    // From radius 50 the window of 101 pixels is wider than the whole image, so repeated edge
    // pixels enter each sum. Weighting and scaling must still give back the exact value, at 255 as
    // well as at 1.
    for (int radius : { 2, 3, 10, 50, 100, 254 })
    {
        for (int value : { 0, 1, 77, 254, 255 })
        {
            auto image = makeImage(juce::Image::ARGB, 31, 17, { value, value, value, value });
            ImageEffects::stackBlur(image, radius);

            for (const auto& px : allPixels(image))
                ASSERT_EQ(px, (Px { value, value, value, value })) << "radius " << radius << " value " << value;
        }
    }
}

TEST(StackBlur, NarrowImagesBlurAlongTheirLongSideOnly)
{
    auto dot = juce::Image(juce::Image::SingleChannel, 1, 1, true);
    writePixel(dot, 0, 0, { 200, 0, 0, 0 });
    ImageEffects::stackBlur(dot, 5);
    EXPECT_EQ(readPixel(dot, 0, 0)[0], 200);

    // One pixel wide: the horizontal pass sees copies of the pixel itself.
    juce::Image column(juce::Image::SingleChannel, 1, 9, true);
    writePixel(column, 0, 4, { 255, 0, 0, 0 });
    ImageEffects::stackBlur(column, 2);
    EXPECT_EQ(firstChannel(column), (std::vector<int> { 0, 0, 28, 56, 85, 56, 28, 0, 0 }));

    juce::Image row(juce::Image::SingleChannel, 9, 1, true);
    writePixel(row, 4, 0, { 255, 0, 0, 0 });
    ImageEffects::stackBlur(row, 2);
    EXPECT_EQ(firstChannel(row), (std::vector<int> { 0, 0, 28, 56, 85, 56, 28, 0, 0 }));
}

TEST(StackBlur, EdgesRepeatTheEndPixel)
{
    // A bright left half: the left edge stays bright because the pixels beyond it are copies.
    juce::Image row(juce::Image::SingleChannel, 8, 1, true);

    for (int x = 0; x < 4; ++x)
        writePixel(row, x, 0, { 255, 0, 0, 0 });

    ImageEffects::stackBlur(row, 2);
    // At x = 3 the window holds 255 with weights 1 2 3, so 1530 / 9 = 170; x = 4 gets 765 / 9 =
    // 85. At x = 2 the exact quotient is 2040 / 9 = 226.67 and 227 is expected, so a plain
    // truncating division would fail here.
    EXPECT_EQ(firstChannel(row), (std::vector<int> { 255, 255, 227, 170, 85, 28, 0, 0 }));
}

TEST(StackBlur, FormatsBlurTheirOwnBytesAlike)
{
    auto argb = stripes(juce::Image::ARGB, 23, 19);
    auto rgb = argb.convertedToFormat(juce::Image::RGB);

    // Rebuild the RGB copy byte for byte: the conversion would unpremultiply colours.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x)
            writePixel(rgb, x, y, readPixel(argb, x, y));

    ImageEffects::stackBlur(argb, 4);
    ImageEffects::stackBlur(rgb, 4);

    bool alphaChanged = false;
    // The pattern is built anew because argb has already been blurred in place.
    const auto original = stripes(juce::Image::ARGB, 23, 19);

    for (int y = 0; y < 19; ++y)
    {
        for (int x = 0; x < 23; ++x)
        {
            const auto a = readPixel(argb, x, y);
            const auto b = readPixel(rgb, x, y);

            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(a[static_cast<size_t>(c)], b[static_cast<size_t>(c)]) << x << "," << y;

            // The RGB image has no fourth byte to compare with, so alpha is checked against the
            // unblurred pattern; one changed pixel is enough.
            alphaChanged |= a[3] != readPixel(original, x, y)[3];
        }
    }

    EXPECT_TRUE(alphaChanged) << "the alpha byte is blurred like the colours";
}

TEST(StackBlur, NullImagesAndDirectCallsOfTheWrongFormatDoNothing)
{
    juce::Image null;
    ImageEffects::stackBlur(null, 10);
    EXPECT_FALSE(null.isValid());

    auto argb = singleBrightPixel(juce::Image::ARGB, 9, 255);
    const auto before = allPixels(argb);
    // Called directly, the format-specific functions must leave an ARGB image as it is, byte for
    // byte.
    ImageEffects::stackBlurRGB(argb, 2);
    ImageEffects::stackBlurSingleChannel(argb, 2);
    EXPECT_EQ(allPixels(argb), before);
}
