#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace mivo::test
{
/** Bytes of one pixel in memory order: blue, green, red and, for ARGB, alpha. A single-channel
    pixel's one byte is both the first and the alpha entry; missing colour bytes read 0. */
using Px = std::array<int, 4>;

inline Px readPixel(const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const auto* p = data.getPixelPointer(x, y);

    // Only the pixel's own bytes: past the last single-channel pixel lies the end of the image.
    if (data.pixelStride == 1)
        return { p[0], 0, 0, p[0] };

    return { p[0], p[1], p[2], data.pixelStride == 4 ? p[3] : 255 };
}

inline void writePixel(juce::Image& image, int x, int y, Px px)
{
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    auto* p = data.getPixelPointer(x, y);

    for (int c = 0; c < data.pixelStride && c < 4; ++c)
        p[c] = static_cast<juce::uint8>(px[static_cast<size_t>(c)]);
}

inline juce::Image makeImage(juce::Image::PixelFormat format, int w, int h, Px fill)
{
    juce::Image image(format, w, h, true);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            writePixel(image, x, y, fill);

    return image;
}

inline std::vector<Px> allPixels(const juce::Image& image)
{
    std::vector<Px> pixels;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back(readPixel(image, x, y));

    return pixels;
}
} // namespace mivo::test
