/*
 * Blends a source image into a destination image with a selectable formula per colour byte,
 * weighted by opacity. The public functions check mode and formats, copy the source if it shares
 * pixels with the destination, limit the opacity and then call a function from one of two tables
 * indexed by mode. That function, an instance of blendRegion, clips the images to their overlap
 * and runs blendByte on three bytes of each pixel. One table weights by the source's alpha byte,
 * the other ignores it. Unsuitable input leaves the destination untouched, with no error reported.
 */
#include "toolkit/graphics/ImageEffects.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace mivo
{
namespace
{
using uint8 = juce::uint8;

// B(S, D) of each mode on one colour byte; every quotient is of non-negative numbers.
template <int Mode>
inline int blendByte(int s, int d) noexcept
{
    using M = ImageEffects;

    if constexpr (Mode == M::Normal)
        return s;
    else if constexpr (Mode == M::Lighten)
        return std::max(s, d);
    else if constexpr (Mode == M::Darken)
        return std::min(s, d);
    else if constexpr (Mode == M::Multiply)
        return (s * d) / 255;
    else if constexpr (Mode == M::Average)
        return (s + d) / 2;
    else if constexpr (Mode == M::Add || Mode == M::LinearDodge)
        return std::min(255, s + d);
    else if constexpr (Mode == M::Subtract || Mode == M::LinearBurn)
        return s + d < 255 ? 0 : s + d - 255;
    else if constexpr (Mode == M::Difference)
        return std::abs(s - d);
    else if constexpr (Mode == M::Negation)
        return 255 - std::abs(255 - s - d);
    else if constexpr (Mode == M::Screen)
        return 255 - (((255 - s) * (255 - d)) >> 8);
    else if constexpr (Mode == M::Exclusion)
        return s + d - (2 * s * d) / 255;
    else if constexpr (Mode == M::Overlay)
        return d < 128 ? (2 * s * d) / 255 : 255 - (2 * (255 - s) * (255 - d)) / 255;
    else if constexpr (Mode == M::SoftLight)
    {
        // Clears the lowest bit of s. The two halves below meet in the middle: for s = 0, d = 127
        // gives 128 * 127 / 255 = 63 and d = 128 gives 255 - 382 * 127 / 255 = 64.
        const int s2 = 2 * (s / 2);
        const float v = d < 128 ? static_cast<float>(s2 + 128) * (static_cast<float>(d) / 255.0f)
                                : 255.0f - (static_cast<float>(382 - s2) * static_cast<float>(255 - d)) / 255.0f;
        return static_cast<int>(v) & 0xff;
    }
    else if constexpr (Mode == M::HardLight)
        return s < 128 ? (2 * s * d) / 255 : 255 - (2 * (255 - s) * (255 - d)) / 255;
    else if constexpr (Mode == M::ColorDodge)
        return d == 255 ? 255 : std::min(255, (s * 256) / (255 - d));
    else if constexpr (Mode == M::ColorBurn)
        return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / d);
    else if constexpr (Mode == M::LinearLight)
    {
        // Each half needs just one limit: below 128 the sum is at most 255 + 254 - 255 = 254, and
        // from 128 on it is at least s. For s = 200, d = 100 gives 145, while d = 200 gives 344,
        // cut to 255.
        if (d < 128)
            return s + 2 * d < 255 ? 0 : s + 2 * d - 255;

        return std::min(255, s + 2 * d - 256);
    }
    else if constexpr (Mode == M::VividLight || Mode == M::HardMix)
    {
        int v;

        // The lower half divides by 2 * d and so has to treat 0 apart; the upper divisor runs from
        // 255 at d = 128 down to 1 at d = 255 and is never 0. For s = 200 and d = 64 the result is
        // 255 - 55 * 256 / 128 = 145, which HardMix then turns into 255.
        if (d < 128)
            v = d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / (2 * d));
        else
            v = std::min(255, (s * 256) / (511 - 2 * d));

        if constexpr (Mode == M::HardMix)
            return v < 128 ? 0 : 255;
        else
            return v;
    }
    else if constexpr (Mode == M::PinLight)
        return d < 128 ? std::min(s, 2 * d) : std::max(s, 2 * d - 256);
    else if constexpr (Mode == M::Reflect)
        return d == 255 ? 255 : std::min(255, (s * s) / (255 - d));
    else if constexpr (Mode == M::Glow)
        return s == 255 ? 255 : std::min(255, (d * d) / (255 - s));
    else if constexpr (Mode == M::Phoenix)
        return std::min(s, d) - std::max(s, d) + 255;
    else
        static_assert(Mode < M::numBlendModes, "unknown blend mode");
}

// The low eight bits of the value truncated toward zero. Callers keep alpha in 0..1,
// so the value stays inside the int range.
inline uint8 truncToByte(float v) noexcept
{
    // Wraps instead of saturating: 300.0 would be stored as 300 & 0xff = 44.
    return static_cast<uint8>(static_cast<int>(v) & 0xff);
}

// The overlap of the two images: its top left corner in the destination (x0, y0) and in the source
// (sx0, sy0), and its size. With a source 100 wide, a destination 50 wide and offset -30, x0 is 0,
// sx0 is 30 and w is min(70, 50) - 0 = 50. With offset 60, w is 50 - 60 = -10, which isEmpty()
// reports as no overlap.
struct Region
{
    int x0 = 0, y0 = 0, sx0 = 0, sy0 = 0, w = 0, h = 0;

    static Region compute(const juce::Image& destination, const juce::Image& source, juce::Point<int> offset)
    {
        Region r;
        r.x0 = std::max(0, offset.x);
        r.y0 = std::max(0, offset.y);
        r.w = std::min(source.getWidth() + offset.x, destination.getWidth()) - r.x0;
        r.h = std::min(source.getHeight() + offset.y, destination.getHeight()) - r.y0;
        r.sx0 = offset.x < 0 ? -offset.x : 0;
        r.sy0 = offset.y < 0 ? -offset.y : 0;
        return r;
    }

    bool isEmpty() const noexcept { return w <= 0 || h <= 0; }
};

enum class SourceKind { withAlpha, opaque };

template <int Mode, SourceKind Kind>
void blendRegion(juce::Image& destination, const juce::Image& source, float alpha, juce::Point<int> offset)
{
    const auto region = Region::compute(destination, source, offset);

    if (region.isEmpty())
        return;

    const juce::Image::BitmapData src(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(destination, juce::Image::BitmapData::readWrite);

    // The callback finds both pointers from its row number and writes only to that destination
    // row, so no state passes from one row to the next.
    ImageEffects::forEachRow(region.h, [&src, &dst, &region, &alpha](int r)
    {
        const uint8* s = src.getPixelPointer(region.sx0, region.sy0 + r);
        uint8* d = dst.getPixelPointer(region.x0, region.y0 + r);
        // The strides are kept apart because blendOpaqueSource accepts an RGB and an ARGB image
        // together.
        const int sStride = src.pixelStride;
        const int dStride = dst.pixelStride;

        if constexpr (Kind == SourceKind::withAlpha)
        {
            for (int i = 0; i < region.w; ++i, s += sStride, d += dStride)
            {
                // The weight of the blended colour, 0 to 1: a source alpha of 128 at opacity 0.5
                // gives 64 / 255, about 0.25.
                const float h = (static_cast<float>(s[3]) * alpha) / 255.0f;
                const uint8 da = d[3];

                // With an opaque destination the general formula below has w = 1 and a = 1, so the
                // division drops out. Neither branch writes d[3]: the destination keeps its alpha.
                if (da == 255)
                {
                    for (int c = 0; c < 3; ++c)
                    {
                        const auto b = static_cast<float>(blendByte<Mode>(s[c], d[c]));
                        d[c] = truncToByte(static_cast<float>(d[c]) * (1.0f - h) + b * h);
                    }
                }
                else
                {
                    const float w = static_cast<float>(da) / 255.0f;
                    // The combined coverage, used only to scale the colour. With w = 0.2 and h =
                    // 0.5 it is 0.6; b = 200 over d = 100 then gives (100 + 10) / 0.6, stored as
                    // 183.
                    const float a = (1.0f - h) * w + h;

                    // Happens only when both weights are 0; dividing would give NaN, which has no
                    // valid conversion to int.
                    if (a == 0.0f)
                    {
                        d[0] = d[1] = d[2] = 0;
                        continue;
                    }

                    for (int c = 0; c < 3; ++c)
                    {
                        const auto b = static_cast<float>(blendByte<Mode>(s[c], d[c]));
                        d[c] = truncToByte((b * h + (static_cast<float>(d[c]) * w) * (1.0f - h)) / a);
                    }
                }
            }
        }
        else
        {
            // The same calculation as h above with a source alpha of 255. Reducing it to alpha
            // could change the last bit of the float, and with it a truncated byte.
            const float x = (alpha * 255.0f) / 255.0f;

            for (int i = 0; i < region.w; ++i, s += sStride, d += dStride)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const auto b = static_cast<float>(blendByte<Mode>(s[c], d[c]));
                    d[c] = truncToByte(b * x + static_cast<float>(d[c]) * (1.0f - x));
                }
            }
        }
    });
}

using RegionFunction = void (*)(juce::Image&, const juce::Image&, float, juce::Point<int>);

template <SourceKind Kind, int... Modes>
constexpr std::array<RegionFunction, sizeof...(Modes)> makeTable(std::integer_sequence<int, Modes...>)
{
    // Entry i is the instance for mode i, so the mode number serves directly as the index. The
    // index is not checked on access, which is why callers test isValidMode first.
    return { &blendRegion<Modes, Kind>... };
}

const auto withAlphaTable = makeTable<SourceKind::withAlpha>(std::make_integer_sequence<int, ImageEffects::numBlendModes>());
const auto opaqueTable = makeTable<SourceKind::opaque>(std::make_integer_sequence<int, ImageEffects::numBlendModes>());

bool isValidMode(int mode) noexcept
{
    return mode >= 0 && mode < ImageEffects::numBlendModes;
}

// A script can pass any number: out-of-range opacities would wrap the stored bytes and
// NaN cannot be converted to a byte at all.
float sanitiseAlpha(float alpha) noexcept
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // becomes 0.
    if (!(alpha > 0.0f))
        return 0.0f;

    return std::min(alpha, 1.0f);
}

bool hasFormat(const juce::Image& image, juce::Image::PixelFormat format)
{
    return image.isValid() && image.getFormat() == format;
}

bool isColourFormat(const juce::Image& image)
{
    return hasFormat(image, juce::Image::ARGB) || hasFormat(image, juce::Image::RGB);
}

// Reading from the pixel data that is being written would make the result depend on
// the row order; blend from a private copy instead.
juce::Image independentSource(const juce::Image& destination, const juce::Image& source)
{
    // Copying a juce::Image only shares its pixels, so two different Image objects can refer to
    // the same data.
    if (source.getPixelData() == destination.getPixelData())
        return source.createCopy();

    return source;
}
} // namespace

const juce::StringArray& ImageEffects::getBlendModeNames()
{
    // The position of a name is the number that getBlendModeIndex returns, so the order has to
    // follow the mode constants.
    static const juce::StringArray names {
        "Normal", "Lighten", "Darken", "Multiply", "Average", "Add", "Subtract", "Difference", "Negation",
        "Screen", "Exclusion", "Overlay", "SoftLight", "HardLight", "ColorDodge", "ColorBurn", "LinearDodge",
        "LinearBurn", "LinearLight", "VividLight", "PinLight", "HardMix", "Reflect", "Glow", "Phoenix"
    };
    return names;
}

int ImageEffects::getBlendModeIndex(const juce::String& name)
{
    // The search is case-sensitive: "Multiply" gives 3, "multiply" gives -1, which isValidMode
    // rejects.
    return getBlendModeNames().indexOf(name, false);
}

void ImageEffects::blendWithSourceAlpha(juce::Image& destination, const juce::Image& source, int mode,
                                        float alpha, juce::Point<int> offset)
{
    // Both images have to be ARGB because the loop reads byte 3 of each pixel on both sides.
    if (!isValidMode(mode) || !hasFormat(destination, juce::Image::ARGB) || !hasFormat(source, juce::Image::ARGB))
        return;

    const auto src = independentSource(destination, source);
    withAlphaTable[static_cast<size_t>(mode)](destination, src, sanitiseAlpha(alpha), offset);
}

void ImageEffects::blendOpaqueSource(juce::Image& destination, const juce::Image& source, int mode,
                                     float alpha, juce::Point<int> offset)
{
    if (!isValidMode(mode) || !isColourFormat(destination) || !isColourFormat(source))
        return;

    const auto src = independentSource(destination, source);
    opaqueTable[static_cast<size_t>(mode)](destination, src, sanitiseAlpha(alpha), offset);
}

void ImageEffects::blendWithMode(juce::Image& destination, const juce::Image& source, int mode,
                                 float alpha, juce::Point<int> position)
{
    // Unlike blendImages, this doesn't convert: images of different formats are left unblended.
    if (!source.isValid() || !destination.isValid() || source.getFormat() != destination.getFormat())
        return;

    if (destination.getFormat() == juce::Image::ARGB)
        blendWithSourceAlpha(destination, source, mode, alpha, position);
    else if (destination.getFormat() == juce::Image::RGB)
        blendOpaqueSource(destination, source, mode, alpha, position);
}

void ImageEffects::blendImages(juce::Image& destination, const juce::Image& source, int mode,
                               float alpha, juce::Point<int> offset)
{
    if (!isValidMode(mode) || !isColourFormat(source) || !isColourFormat(destination))
        return;

    // Taken before the conversion, since converted has the destination's format. An RGB source on
    // an ARGB destination therefore still goes to blendOpaqueSource, although its converted copy
    // is ARGB.
    const auto sourceFormat = source.getFormat();
    const auto converted = sourceFormat == destination.getFormat()
                               ? source
                               : source.createCopy().convertedToFormat(destination.getFormat());

    // The routine set follows the source's format, except that an RGB destination
    // only has room for the three colour bytes.
    if (sourceFormat == juce::Image::ARGB && destination.getFormat() == juce::Image::ARGB)
        blendWithSourceAlpha(destination, converted, mode, alpha, offset);
    else
        blendOpaqueSource(destination, converted, mode, alpha, offset);
}
} // namespace mivo
