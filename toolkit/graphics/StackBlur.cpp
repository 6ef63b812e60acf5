/*
 * Blurs an image in place by sweeping a triangular window along each row and then along each
 * column of the row pass's output. The public entry points select the bytes per pixel, and the
 * shared routine clamps the radius, opens the bitmap and lends one scratch stack to all its line
 * passes. That stack holds the original pixels under the window, which lets a line be overwritten
 * while it is still being read.
 */
#include "toolkit/graphics/ImageEffects.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mivo
{
namespace
{
using uint8 = juce::uint8;

constexpr unsigned minRadius = 2;
constexpr unsigned maxRadius = 254;
constexpr int maxStackSize = 2 * maxRadius + 1;

// Division by the kernel weight (r + 1)^2 as a multiplication and a shift:
// mul / 2^shr approximates 1 / (r + 1)^2 from above by less than 1 / (256 (r + 1)^2).
struct Normalisation
{
    std::array<uint32_t, maxRadius + 1> mul {};
    std::array<uint32_t, maxRadius + 1> shr {};

    constexpr Normalisation()
    {
        for (uint32_t r = 0; r <= maxRadius; ++r)
        {
            const uint32_t s = (r + 1) * (r + 1);
            uint32_t log2 = 0;

            while ((s >> (log2 + 1)) != 0)
                ++log2;

            shr[r] = log2 + 9;
            const uint64_t numerator = uint64_t(1) << shr[r];
            // Rounded up, since a low factor would darken flat areas. For r = 2, s is 9, shr 12
            // and mul 456: a flat 255 sums to 2295, and 2295 * 456 >> 12 is 255, where 455 would
            // give 254.
            mul[r] = static_cast<uint32_t>((numerator + s - 1) / s);
        }
    }
};

constexpr Normalisation normalisation;

// Keeps r within the tables and the stack, and the products within 32 bits. A request for 0 or 1
// therefore still blurs with radius 2.
unsigned clampRadius(unsigned radius) noexcept
{
    return std::min(maxRadius, std::max(minRadius, radius));
}

/** Blurs `count` pixels of C bytes, `step` bytes apart, starting at `p`. Pixels beyond
    either end count as copies of the end pixel. All sums are unsigned 32-bit: the
    largest product (255 * 65025 * mul) stays below 2^32. */
template <int C>
void blurLine(uint8* p, int count, int step, uint32_t r, uint8* stack) noexcept
{
    const uint32_t div = 2 * r + 1;
    const uint32_t mul = normalisation.mul[r];
    const uint32_t shr = normalisation.shr[r];
    const int last = count - 1;

    // sum holds the weighted window, with weights 1 2 3 2 1 for r = 2. sumOut is the plain sum of
    // the centre and the pixels before it, sumIn that of the pixels after it.
    uint32_t sum[C] = {}, sumIn[C] = {}, sumOut[C] = {};

    auto pixel = [p, step](int i) { return p + i * step; };

    for (uint32_t i = 0; i <= r; ++i)
    {
        for (int c = 0; c < C; ++c)
        {
            const uint32_t v = p[c];
            stack[i * C + c] = p[c];
            sum[c] += v * (i + 1);
            sumOut[c] += v;
        }
    }

    for (uint32_t i = 1; i <= r; ++i)
    {
        // A line shorter than the radius repeats its last pixel here.
        const uint8* q = pixel(std::min(static_cast<int>(i), last));

        for (int c = 0; c < C; ++c)
        {
            stack[(r + i) * C + c] = q[c];
            sum[c] += static_cast<uint32_t>(q[c]) * (r + 1 - i);
            sumIn[c] += q[c];
        }
    }

    // sp is the centre's slot in the ring of div pixels; xp is the line position last read into
    // it.
    uint32_t sp = r;
    int xp = std::min(static_cast<int>(r), last);

    for (int x = 0; x < count; ++x)
    {
        uint8* out = pixel(x);

        for (int c = 0; c < C; ++c)
        {
            out[c] = static_cast<uint8>((sum[c] * mul) >> shr);
            // On the next step the centre and everything before it weigh one less, which is
            // exactly sumOut.
            sum[c] -= sumOut[c];
        }

        // The oldest slot, (sp + r + 1) modulo div, is reused for the entering pixel. With r = 2
        // and sp = 2 that is slot 0.
        const uint32_t start = sp + r + 1 < div ? sp + r + 1 : sp - r;
        uint8* entering = stack + start * C;

        if (xp < last)
            ++xp;

        const uint8* next = pixel(xp);

        for (int c = 0; c < C; ++c)
        {
            // The old value must leave sumOut before its slot is overwritten. Adding sumIn
            // afterwards raises each pixel after the centre by one weight, the new one from 0 to
            // 1.
            sumOut[c] -= entering[c];
            entering[c] = next[c];
            sumIn[c] += entering[c];
            sum[c] += sumIn[c];
        }

        sp = sp + 1 < div ? sp + 1 : 0;
        const uint8* leaving = stack + sp * C;

        // The pixel at the new centre moves from the after side to the before side, restoring the
        // meaning of both sums for the next step.
        for (int c = 0; c < C; ++c)
        {
            sumOut[c] += leaving[c];
            sumIn[c] -= leaving[c];
        }
    }
}

template <int C>
void stackBlurFormat(juce::Image& image, juce::Image::PixelFormat format, unsigned radius)
{
    if (!image.isValid() || image.getFormat() != format)
        return;

    const uint32_t r = clampRadius(radius);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);

    // The row pass relies on packed pixels of the format's own size.
    if (bitmap.pixelStride != C)
        return;

    const int w = bitmap.width;
    const int h = bitmap.height;
    uint8 stack[maxStackSize * C];

    if (w > 0)
        for (int y = 0; y < h; ++y)
            blurLine<C>(bitmap.getLinePointer(y), w, C, r, stack);

    // Steps by whole lines, so the same routine runs down a column.
    if (h > 0)
        for (int x = 0; x < w; ++x)
            blurLine<C>(bitmap.getPixelPointer(x, 0), h, bitmap.lineStride, r, stack);
}
} // namespace

void ImageEffects::stackBlurARGB(juce::Image& image, unsigned radius)
{
    stackBlurFormat<4>(image, juce::Image::ARGB, radius);
}

void ImageEffects::stackBlurRGB(juce::Image& image, unsigned radius)
{
    stackBlurFormat<3>(image, juce::Image::RGB, radius);
}

void ImageEffects::stackBlurSingleChannel(juce::Image& image, unsigned radius)
{
    stackBlurFormat<1>(image, juce::Image::SingleChannel, radius);
}

void ImageEffects::stackBlur(juce::Image& image, int radius)
{
    // Read as unsigned like the routines do: a negative radius is a huge one, clamped to 254.
    const auto r = static_cast<unsigned>(radius);

    if (!image.isValid())
        return;

    switch (image.getFormat())
    {
        case juce::Image::ARGB: stackBlurARGB(image, r); break;
        case juce::Image::RGB: stackBlurRGB(image, r); break;
        case juce::Image::SingleChannel: stackBlurSingleChannel(image, r); break;
        default: break;
    }
}
} // namespace mivo
