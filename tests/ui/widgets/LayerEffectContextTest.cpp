/*
 * Runs layer effects on small in-memory ARGB images and compares the stored bytes afterwards. An
 * image from filled() or pattern() goes into a context together with a MaskBufferPool, the effect
 * changes that image's own pixels, and bytesAt() or allBytes() reads them back. Where expected
 * numbers would be tedious to write out, ImageEffects functions are applied to a copy, so those
 * tests pin which filter and strength a call maps to, not the filter's arithmetic. Independent
 * copies need createCopy(), because assigning a juce::Image shares its pixels.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/image_effects/LayerEffectContext.h"
#include "toolkit/graphics/ImageEffects.h"

using namespace mivo;
using namespace mivo::DrawActions;

namespace
{
using Bytes = std::array<int, 4>; // blue, green, red, alpha as stored

juce::Image filled(int w, int h, Bytes px)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                data.getPixelPointer(x, y)[c] = static_cast<juce::uint8>(px[static_cast<size_t>(c)]);

    return image;
}

Bytes bytesAt(const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const auto* p = data.getPixelPointer(x, y);
    return { p[0], p[1], p[2], p[3] };
}

std::vector<Bytes> allBytes(const juce::Image& image)
{
    std::vector<Bytes> result;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result.push_back(bytesAt(image, x, y));

    return result;
}

juce::Image pattern(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);

    // Varied values let a blur show up as a change. Pixel (3, 2) gets 120, 140 and 78, while at x
    // = 5 the first byte wraps from 160 back to 0 because 200 % 200 is 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = data.getPixelPointer(x, y);
            p[0] = static_cast<juce::uint8>((x * 40) % 200);
            p[1] = static_cast<juce::uint8>((y * 70) % 200);
            p[2] = static_cast<juce::uint8>((x * y * 13) % 200);
            p[3] = 255;
        }

    return image;
}
} // namespace

TEST(LayerEffectContext, Desaturate)
{
    struct Case { Bytes in, out; };
    // The channels are divided by three before being added: 30, 60, 90 give 10 + 20 + 30 = 60, and
    // 1, 1, 1 give 0 where dividing the sum would give 1.
    const Case cases[] = {
        { { 0, 0, 255, 255 }, { 85, 85, 85, 255 } },      // red
        { { 255, 255, 255, 255 }, { 255, 255, 255, 255 } },
        { { 1, 1, 1, 255 }, { 0, 0, 0, 255 } },            // thirds truncate separately
        { { 30, 60, 90, 128 }, { 60, 60, 60, 128 } },      // alpha untouched
    };

    for (const auto& c : cases)
    {
        auto image = filled(3, 2, c.in);
        MaskBufferPool pool;
        LayerEffectContext context(&pool, image, 1.0f);
        context.desaturate();
        // (2, 1) is the last pixel of the 3 x 2 image, so a loop that stops a row or column early
        // fails here.
        EXPECT_EQ(bytesAt(image, 2, 1), c.out);
    }
}

TEST(LayerEffectContext, MaskBuffersComeFromThePool)
{
    MaskBufferPool pool;
    auto image = filled(4, 4, { 10, 20, 30, 255 });
    LayerEffectContext context(&pool, image, 1.0f);
    context.ensureMaskBuffers(2);
    ASSERT_EQ(pool.size(), 2);

    auto* first = &context.getNextMaskBuffer();
    auto* second = &context.getNextMaskBuffer();
    auto* third = &context.getNextMaskBuffer();
    EXPECT_NE(first, second);
    EXPECT_EQ(third, second) << "beyond the pool the last entry is reused";

    // No ensureMaskBuffers() call comes first here: asking an empty pool for a buffer has to add
    // one, or there would be nothing to return a reference to.
    MaskBufferPool empty;
    LayerEffectContext lonely(&empty, image, 1.0f);
    lonely.getNextMaskBuffer();
    EXPECT_EQ(empty.size(), 1);

    LayerEffectContext::prepareMaskImage(*first, 5, 3);
    const auto pixels = first->image.getPixelData();
    LayerEffectContext::prepareMaskImage(*first, 5, 3);
    EXPECT_EQ(first->image.getPixelData(), pixels) << "a mask of the same size is cleared in place";
    EXPECT_EQ(first->image.getFormat(), juce::Image::SingleChannel);
}

TEST(LayerEffectContext, Masks)
{
    juce::Path left;
    // The rectangle's edge at x = 2 lies on a pixel boundary, so columns 0 and 3 of the 4 x 4
    // image are fully in or out, with no antialiased value between.
    left.addRectangle(0.0f, 0.0f, 2.0f, 4.0f);

    struct Case { const char* name; juce::Path path; bool invert; Bytes inside, outside; };
    const Bytes px { 10, 20, 30, 255 }, none { 0, 0, 0, 0 };
    const Case cases[] = {
        { "empty path", {}, false, none, none },
        { "empty path inverted", {}, true, px, px },
        { "left half", left, false, px, none },
        { "left half inverted", left, true, none, px },
    };

    for (const auto& c : cases)
    {
        auto image = filled(4, 4, px);
        MaskBufferPool pool;
        LayerEffectContext context(&pool, image, 1.0f);
        context.ensureMaskBuffers(1);
        context.applyMask(c.path, c.invert);
        EXPECT_EQ(bytesAt(image, 0, 1), c.inside) << c.name;
        EXPECT_EQ(bytesAt(image, 3, 1), c.outside) << c.name;
    }
}

TEST(LayerEffectContext, BlursSharpnessAndNoise)
{
    const auto original = pattern(12, 9);

    auto run = [&original](std::function<void(LayerEffectContext&)> f)
    {
        auto image = original.createCopy();
        MaskBufferPool pool;
        LayerEffectContext context(&pool, image, 1.0f);
        f(context);
        return image;
    };

    // Zero strength leaves the bytes alone for these four effects; stackBlur(0) further down is
    // different and still blurs as radius 2.
    EXPECT_EQ(allBytes(run([](auto& c) { c.boxBlur(0); })), allBytes(original));
    EXPECT_EQ(allBytes(run([](auto& c) { c.gaussianBlur(0); })), allBytes(original));
    EXPECT_EQ(allBytes(run([](auto& c) { c.applySharpness(0); })), allBytes(original));
    EXPECT_EQ(allBytes(run([](auto& c) { c.addNoise(0.0f); })), allBytes(original));

    auto blurred = original.createCopy();
    ImageEffects::stackBlur(blurred, 2);
    EXPECT_EQ(allBytes(run([](auto& c) { c.stackBlur(0); })), allBytes(blurred));
    EXPECT_EQ(allBytes(run([](auto& c) { c.gaussianBlur(1); })), allBytes(blurred));

    // Two soften passes land in the layer image itself, and a following effect sees them.
    auto softened = original.createCopy();
    ImageEffects::applySoften(softened);
    ImageEffects::applySoften(softened);
    // handle and layerImage share pixels, so handle sees what the effects do only if they write in
    // place. An effect that swapped in a new image would leave handle at the original pattern.
    const auto handle = original.createCopy();
    {
        auto layerImage = handle;
        MaskBufferPool pool;
        LayerEffectContext context(&pool, layerImage, 1.0f);
        context.applySharpness(-2);
        context.desaturate();
    }
    {
        MaskBufferPool pool;
        LayerEffectContext context(&pool, softened, 1.0f);
        context.desaturate();
    }
    EXPECT_EQ(allBytes(handle), allBytes(softened));

    // Noise of amount 1 is grey and stays within 128 of the original.
    const auto grey = filled(40, 40, { 128, 128, 128, 255 });
    auto noisy = grey.createCopy();
    {
        MaskBufferPool pool;
        LayerEffectContext context(&pool, noisy, 1.0f);
        context.addNoise(1.0f);
    }
    bool changed = false;

    // Equal channels afterwards mean one offset was used for all three. A single pixel may stay at
    // 128, so changes are gathered over the 1600 pixels and checked once.
    for (const auto& b : allBytes(noisy))
    {
        EXPECT_EQ(b[0], b[1]);
        EXPECT_EQ(b[1], b[2]);
        EXPECT_EQ(b[3], 255);
        changed |= b[0] != 128;
    }

    EXPECT_TRUE(changed);
}

TEST(LayerEffectContext, GradientMapUsesTheFirstTwoStops)
{
    juce::ColourGradient three;
    three.addColour(0.0, juce::Colours::red);
    three.addColour(0.2, juce::Colours::blue);
    three.addColour(1.0, juce::Colours::green);

    auto image = pattern(6, 6);
    auto expected = image.createCopy();
    // The expected map runs from red to blue with no position given, so green is ignored and so is
    // blue's position of 0.2.
    ImageEffects::applyGradientMap(expected, juce::Colours::red, juce::Colours::blue);

    MaskBufferPool pool;
    LayerEffectContext context(&pool, image, 1.0f);
    context.applyGradientMap(three);
    EXPECT_EQ(allBytes(image), allBytes(expected));
}
