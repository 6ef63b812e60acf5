/*
 * Edits one layer image, either by handing it to ImageEffects or by walking the bytes of a bitmap
 * opened in the constructor. Both members must keep referring to the same pixels, so a result
 * built elsewhere is copied back instead of replacing the image. Masks come from the layer's pool
 * through a cursor that only moves forward during the context's life.
 */
#include "scripting/graphics/image_effects/LayerEffectContext.h"

#include "toolkit/FloatSanitizers.h"
#include "toolkit/graphics/ImageEffects.h"

#include <cmath>
#include <cstring>

namespace mivo::DrawActions
{
namespace
{
using uint8 = juce::uint8;

bool isArgb(const juce::Image::BitmapData& bitmap)
{
    // The pixel loops address four bytes per pixel, so other layouts must be turned away before a
    // byte is touched.
    return bitmap.data != nullptr && bitmap.pixelFormat == juce::Image::ARGB && bitmap.pixelStride == 4;
}

template <typename PixelFunction>
void forEachPixel(juce::Image::BitmapData& bitmap, PixelFunction function)
{
    if (!isArgb(bitmap))
        return;

    for (int y = 0; y < bitmap.height; ++y)
    {
        uint8* p = bitmap.getLinePointer(y);

        for (int x = 0; x < bitmap.width; ++x, p += bitmap.pixelStride)
            function(p, x, y);
    }
}
} // namespace

// juce::Image is a shared handle, so the copied member still refers to the caller's pixels. The
// bitmap is opened from that member, which must therefore stay declared before it.
LayerEffectContext::LayerEffectContext(MaskBufferPool* poolToUse, juce::Image& imageToUse, float scaleToUse)
    : pool(poolToUse),
      image(imageToUse),
      bitmap(image, juce::Image::BitmapData::readWrite),
      scale(scaleToUse)
{
}

void LayerEffectContext::ensureMaskBuffers(int count)
{
    if (pool == nullptr)
        return;

    while (pool->size() < count)
        pool->add(new MaskBuffer());
}

MaskBuffer& LayerEffectContext::getNextMaskBuffer()
{
    jassert(pool != nullptr);

    if (cursor < pool->size())
        return *pool->getUnchecked(cursor++);

    // The cursor stays at 0, so the next call returns this same new entry.
    if (pool->isEmpty())
        return *pool->add(new MaskBuffer());

    // Sharing the last entry works for applyMask because it clears the buffer first and has
    // finished with it on return.
    return *pool->getLast();
}

void LayerEffectContext::prepareMaskImage(MaskBuffer& buffer, int width, int height)
{
    if (buffer.image.isValid() && buffer.image.getWidth() == width && buffer.image.getHeight() == height
        && buffer.image.getFormat() == juce::Image::SingleChannel)
    {
        // fillPath draws over what is there, so coverage left from an earlier mask would show
        // through.
        buffer.image.clear(buffer.image.getBounds());
        return;
    }

    buffer.image = juce::Image(juce::Image::SingleChannel, std::max(1, width), std::max(1, height), true);
}

void LayerEffectContext::stackBlur(int radius)
{
    ImageEffects::stackBlur(image, radius);
}

void LayerEffectContext::boxBlur(int radius)
{
    if (radius != 0)
        ImageEffects::stackBlur(image, radius);
}

void LayerEffectContext::gaussianBlur(int radius)
{
    boxBlur(radius);
}

void LayerEffectContext::applyHSL(float hue, float saturation, float lightness)
{
    ImageEffects::applyHSL(image, hue, saturation, lightness);
}

void LayerEffectContext::applyGamma(float gamma)
{
    ImageEffects::applyGamma(image, gamma);
}

void LayerEffectContext::applySepia()
{
    ImageEffects::applySepia(image);
}

void LayerEffectContext::applyGradientMap(const juce::ColourGradient& gradient)
{
    // Stop positions and further stops are ignored; a missing stop counts as transparent black.
    const int stops = gradient.getNumColours();
    const auto first = stops > 0 ? gradient.getColour(0) : juce::Colour();
    const auto second = stops > 1 ? gradient.getColour(1) : juce::Colour();
    ImageEffects::applyGradientMap(image, first, second);
}

void LayerEffectContext::applySharpness(int amount)
{
    if (amount == 0 || !image.isValid())
        return;

    // The passes build new pixel data; the result is copied back so that everybody who
    // holds the layer image (the layer, the replay, this bitmap) sees it.
    auto working = image.createCopy();

    for (int i = 0; i < std::abs(amount); ++i)
    {
        if (amount > 0)
            ImageEffects::applySharpen(working);
        else
            ImageEffects::applySoften(working);
    }

    const juce::Image::BitmapData result(working, juce::Image::BitmapData::readOnly);

    // Rows can only be copied between equal layouts; otherwise the layer keeps its old pixels.
    if (result.pixelFormat != bitmap.pixelFormat || result.width != bitmap.width || result.height != bitmap.height)
        return;

    // Counts pixel bytes only, as the two bitmaps may pad their lines differently.
    const auto rowBytes = static_cast<size_t>(bitmap.width * bitmap.pixelStride);

    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(bitmap.getLinePointer(y), result.getLinePointer(y), rowBytes);
}

void LayerEffectContext::desaturate()
{
    forEachPixel(bitmap, [](uint8* p, int, int)
    {
        // Dividing before adding rounds each channel down: 255, 255, 255 stays 255, but 2, 2, 2
        // becomes 0. Alpha is left alone.
        const auto v = static_cast<uint8>(p[2] / 3 + p[1] / 3 + p[0] / 3);
        p[0] = p[1] = p[2] = v;
    });
}

void LayerEffectContext::addNoise(float amount)
{
    FloatSanitizers::sanitizeSingle(amount);
    // Bounds the offset below to 1024 * 128 = 131072 either way, which fits an int.
    amount = juce::jlimit(-1024.0f, 1024.0f, amount);

    juce::Random random;
    random.setSeedRandomly();

    forEachPixel(bitmap, [&random, amount](uint8* p, int, int)
    {
        const float r = random.nextFloat();
        // Spreads r over -1 to 1 first: r = 0.75 with amount 0.5 gives 0.5 * 0.5 * 128 = 32.
        const auto n = static_cast<int>(std::nearbyint(((r + r) - 1.0f) * amount * 128.0f));

        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8>(juce::jlimit(0, 255, p[c] + n));
    });
}

void LayerEffectContext::applyMask(const juce::Path& path, bool invert)
{
    if (!isArgb(bitmap) || pool == nullptr)
        return;

    auto& entry = getNextMaskBuffer();
    prepareMaskImage(entry, bitmap.width, bitmap.height);

    {
        // The inner scope ends the drawing before the mask's bytes are read.
        juce::Graphics g(entry.image);

        // An empty path leaves the mask at zero, which wipes the layer, or keeps it whole when
        // inverted.
        if (!g.getClipBounds().isEmpty() && !path.isEmpty())
        {
            g.setColour(juce::Colours::white);
            g.fillPath(path);
        }
    }

    const juce::Image::BitmapData mask(entry.image, juce::Image::BitmapData::readOnly);

    forEachPixel(bitmap, [&mask, invert](uint8* p, int x, int y)
    {
        float m = static_cast<float>(*mask.getPixelPointer(x, y)) / 255.0f;

        if (invert)
            m = 1.0f - m;

        // ARGB pixels are premultiplied, so the colour bytes must shrink along with alpha. The
        // cast truncates: 200 under coverage 128 is 100.39 and becomes 100.
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<uint8>(juce::jlimit(0, 255, static_cast<int>(static_cast<float>(p[c]) * m)));
    });
}
} // namespace mivo::DrawActions
