/*
 * Neighbourhood filters and hue, saturation and lightness changes work directly on stored bytes in
 * blue, green, red order. Soften and sharpen pick the pixel size from the image's format, then
 * write their rows to a second image that replaces the first, since a pixel's neighbours must
 * still be unfiltered when they are read. The colour adjustment turns its percentages and degrees
 * into factors once, then rewrites each row in place, because a pixel there depends on nothing but
 * itself. Both routes hand their rows to forEachRow while the bitmaps stay open in the caller.
 */
#include "toolkit/graphics/ImageEffects.h"

#include "toolkit/FloatSanitizers.h"

#include <algorithm>
#include <cmath>

namespace mivo
{
namespace
{
using uint8 = juce::uint8;

// Branch-free: sharpening noise clamps about half of all bytes, unpredictably.
inline int clampByte(int v) noexcept
{
    // The sign shift yields all ones for a negative v, so the mask clears it to 0. Above 255 the
    // next line's 255 - v is negative and sets every bit: 300 gives -45, then -1, and the final
    // mask leaves 255.
    v &= ~(v >> 31);
    return (v | ((255 - v) >> 31)) & 255;
}

/** One output row of a 3 by 3 neighbourhood pass. FixedStride is the pixel stride of
    both bitmaps when known at compile time (0: use the bitmaps' own strides). */
template <int BytesPerPixel, int FixedStride, typename Kernel>
void processNeighbourhoodRow(const juce::Image::BitmapData& src, juce::Image::BitmapData& dst,
                             const Kernel& kernel, int y)
{
    const int w = src.width;
    const int h = src.height;
    // Neighbours outside the image repeat the edge: on row 0, above and row are the same line, and
    // columns are clamped the same way below.
    const uint8* above = src.getLinePointer(std::max(0, y - 1));
    const uint8* row = src.getLinePointer(y);
    const uint8* below = src.getLinePointer(std::min(h - 1, y + 1));
    uint8* out = dst.getLinePointer(y);
    const int stride = FixedStride > 0 ? FixedStride : src.pixelStride;
    const int outStride = FixedStride > 0 ? FixedStride : dst.pixelStride;

    for (int x = 0; x < w; ++x)
    {
        const int left = std::max(0, x - 1) * stride;
        const int centre = x * stride;
        const int right = std::min(w - 1, x + 1) * stride;
        uint8* o = out + x * outStride;

        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<uint8>(kernel(above + c, row + c, below + c, left, centre, right));

        // The kernel runs on the colour bytes only, and the result image starts cleared, so
        // without this copy its ARGB pixels would have zero alpha.
        if constexpr (BytesPerPixel == 4)
            o[3] = row[centre + 3];
    }
}

/** Builds the result of a 3 by 3 neighbourhood pass in a new image and makes the
    passed image refer to it. Kernel(rowAbove, row, rowBelow, left, centre, right) gets
    byte offsets of the clamped neighbours and returns the new colour byte. */
template <int BytesPerPixel, typename Kernel>
void runNeighbourhoodPass(juce::Image& image, Kernel kernel)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    juce::Image result(image.getFormat(), w, h, true, juce::NativeImageType());

    {
        const juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst(result, juce::Image::BitmapData::writeOnly);

        // Packed software pixels (the usual case) let the compiler unroll the channel loop.
        if (src.pixelStride == BytesPerPixel && dst.pixelStride == BytesPerPixel)
            ImageEffects::forEachRow(h, [&src, &dst, &kernel](int y)
                                     { processNeighbourhoodRow<BytesPerPixel, BytesPerPixel>(src, dst, kernel, y); });
        else
            ImageEffects::forEachRow(h, [&src, &dst, &kernel](int y)
                                     { processNeighbourhoodRow<BytesPerPixel, 0>(src, dst, kernel, y); });
    }

    // Both bitmap views have gone out of scope here, so none is still open on the pixels this
    // object lets go of.
    image = result;
}

// The sum is at most 9 * 255 = 2295, so the quotient fits a byte. The division drops the fraction:
// eight 10s and one 18 give 98 / 9 = 10.
struct SoftenKernel
{
    int operator()(const uint8* above, const uint8* row, const uint8* below, int l, int c, int r) const noexcept
    {
        const int sum = above[l] + above[c] + above[r] + row[l] + row[c] + row[r] + below[l] + below[c] + below[r];
        return clampByte(sum / 9);
    }
};

// The weights add up to 1, so flat areas keep their value while differences grow: a centre of 100
// among 90s gives 500 - 360 = 140. Results can reach -1020 or 1275, hence the clamp.
struct SharpenKernel
{
    int operator()(const uint8* above, const uint8* row, const uint8* below, int l, int c, int r) const noexcept
    {
        return clampByte(5 * row[c] - above[c] - row[l] - row[r] - below[c]);
    }
};

// Turns the run-time format into the compile-time pixel size; an invalid image or another format
// is left untouched.
template <typename Kernel>
void runPassForFormat(juce::Image& image)
{
    if (!image.isValid())
        return;

    if (image.getFormat() == juce::Image::ARGB)
        runNeighbourhoodPass<4>(image, Kernel());
    else if (image.getFormat() == juce::Image::RGB)
        runNeighbourhoodPass<3>(image, Kernel());
}

// Converting a non-finite float to int is undefined; the saturation sum must stay in range.
inline int truncateClamped(float v) noexcept
{
    constexpr float limit = 1073741824.0f; // 2^30

    // NaN is the one value unequal to itself. It can arise here when an infinite saturation factor
    // meets a zero difference.
    if (!(v == v))
        return 0;

    // After the caller's shift by 10 the bound is 2^20, so 255 - v in clampByte cannot overflow.
    return static_cast<int>(std::min(limit, std::max(-limit, v)));
}

// Applies saturation, then hue, then lightness, each to the previous step's result. Saturation is
// clamped to bytes before the HSB conversion, so colour pushed out of range there is not recovered
// later.
template <bool HasAlpha>
void adjustHslPixels(uint8* p, int stride, int width, float saturationFactor, float hueShift, float lightness)
{
    for (int x = 0; x < width; ++x, p += stride)
    {
        const int b = p[0], g = p[1], r = p[2];
        const int a = HasAlpha ? p[3] : 255;

        // The weights add up to 65536, so a grey pixel's intensity is exactly its own value and
        // saturation leaves it grey.
        const int intensity = (r * 19595 + g * 38470 + b * 7471) >> 16;

        auto saturate = [&](int c)
        {
            // Moves the channel away from or towards the intensity with 10 fractional bits. With c
            // = 200, intensity 100 and factor 2048, t is 204800 + 102400 = 307200, which shifts to
            // 300 and clamps to 255; factor 0 gives the plain intensity.
            const float t = static_cast<float>(c - intensity) * saturationFactor + static_cast<float>(intensity * 1024);
            return clampByte(truncateClamped(t) >> 10);
        };

        const auto r1 = static_cast<uint8>(saturate(r));
        const auto g1 = static_cast<uint8>(saturate(g));
        const auto b1 = static_cast<uint8>(saturate(b));

        float hue, sat, bri;
        juce::Colour(r1, g1, b1).getHSB(hue, sat, bri);

        hue += hueShift;

        // Wraps into [0, 1) like repeated steps of one turn, without looping on huge shifts.
        if (!std::isfinite(hue))
            hue = 0.0f;
        else
        {
            hue -= std::floor(hue);

            // A tiny negative hue minus its floor of -1 can round to exactly 1.0f, which belongs
            // at 0.
            if (hue >= 1.0f)
                hue -= 1.0f;
        }

        const auto shifted = juce::Colour::fromHSV(hue, sat, bri, 1.0f);
        int channels[3] = { shifted.getBlue(), shifted.getGreen(), shifted.getRed() };
        int newAlpha = a;

        if (lightness != 0.0f)
        {
            float e = (lightness < 0.0f ? -lightness : lightness) * 255.0f / 100.0f;
            double scaled = e;

            if constexpr (HasAlpha)
                scaled = static_cast<double>(e) * (static_cast<double>(a) / 255.0);

            // f is the strength of the white or black mixed in, 0 to 255, scaled by the pixel's
            // alpha above so that a fully transparent pixel gets 0. The negated test also sends
            // NaN to 0.
            const int f = !(scaled >= 0.0) ? 0 : (scaled > 255.0 ? 255 : static_cast<int>(scaled));

            // At lightness 50 on an opaque pixel f is 127, so a channel of 100 becomes (32385 +
            // 12800) >> 8 = 176; at -50 it becomes 12800 >> 8 = 50.
            for (auto& c : channels)
                c = lightness > 0.0f ? (f * 255 + c * (255 - f)) >> 8 : (c * (255 - f)) >> 8;

            // Combines f with the old alpha as a layer laid over it. With f = 0 alpha is
            // unchanged; f = 127 over 255 gives 127 + 128 = 255.
            if constexpr (HasAlpha)
                newAlpha = f + (((256 - f - (f >> 7)) * a) >> 8);
        }

        p[0] = static_cast<uint8>(channels[0]);
        p[1] = static_cast<uint8>(channels[1]);
        p[2] = static_cast<uint8>(channels[2]);

        if constexpr (HasAlpha)
            p[3] = static_cast<uint8>(newAlpha);
    }
}
} // namespace

juce::DropShadow ImageEffects::makeDropShadow(juce::Colour colour, int radius)
{
    juce::DropShadow s;
    s.colour = colour;
    s.radius = std::max(0, radius);
    s.offset = {};
    return s;
}

void ImageEffects::forEachRow(int rowCount, std::function<void(int)> rowFunction)
{
    {
        // Destroyed before returning: closures capture the caller's bitmaps by reference.
        const auto function = std::move(rowFunction);

        // A count of zero or less makes no call; otherwise an empty function throws
        // std::bad_function_call at the first row.
        for (int i = 0; i < rowCount; ++i)
            function(i);
    }
}

void ImageEffects::softenImage(juce::Image& image)
{
    runPassForFormat<SoftenKernel>(image);
}

void ImageEffects::sharpenImage(juce::Image& image)
{
    runPassForFormat<SharpenKernel>(image);
}

void ImageEffects::adjustHslRow(juce::Image::BitmapData& bitmap, int width, float saturationFactor,
                                float hueShift, float lightness, int row)
{
    if (row < 0 || row >= bitmap.height || bitmap.data == nullptr)
        return;

    // A width beyond the bitmap is cut back, so the pixel loop cannot run past the end of the row.
    width = std::min(width, bitmap.width);

    if (width <= 0)
        return;

    auto* p = bitmap.getLinePointer(row);

    if (bitmap.pixelFormat == juce::Image::ARGB)
        adjustHslPixels<true>(p, bitmap.pixelStride, width, saturationFactor, hueShift, lightness);
    else if (bitmap.pixelFormat == juce::Image::RGB)
        adjustHslPixels<false>(p, bitmap.pixelStride, width, saturationFactor, hueShift, lightness);
}

void ImageEffects::adjustHueSaturationLightness(juce::Image& image, float hue, float saturation, float lightness)
{
    if (!image.isValid() || (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB))
        return;

    // Script values: non-finite numbers count as 0, as everywhere in drawing arguments.
    FloatSanitizers::sanitizeSingle(hue);
    FloatSanitizers::sanitizeSingle(saturation);
    FloatSanitizers::sanitizeSingle(lightness);

    const float hueShift = hue / 360.0f;
    // Above 100 each percent counts three times: 150 becomes 250 and a factor of 2560, while 100
    // gives the neutral 1024.
    const float s = saturation > 100.0f ? (saturation - 100.0f) * 3.0f + 100.0f : saturation;
    const float saturationFactor = s * 1024.0f / 100.0f;
    const int width = image.getWidth();

    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);

    forEachRow(image.getHeight(), [&bitmap, width, saturationFactor, hueShift, lightness](int y)
    {
        adjustHslRow(bitmap, width, saturationFactor, hueShift, lightness, y);
    });
}
} // namespace mivo
