#include "toolkit/graphics/ImageEffects.h"

#include "toolkit/FloatSanitizers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mivo
{
namespace
{
using uint8 = juce::uint8;

// Clamps in floating point before converting: NaN and infinities have no int value.
inline uint8 clampTruncate(double v) noexcept
{
    if (!(v > 0.0))
        return 0;

    if (v >= 255.0)
        return 255;

    return static_cast<uint8>(static_cast<int>(v));
}

bool isColourImage(const juce::Image& image)
{
    return image.isValid() && (image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB);
}

/** Runs pixelFunction(bgr) over every pixel of an ARGB or RGB image; the function changes
    only the three colour bytes, so the alpha byte of an ARGB pixel stays as it was. */
template <typename PixelFunction>
void forEachColourPixel(juce::Image& image, PixelFunction pixelFunction)
{
    if (!isColourImage(image))
        return;

    const int width = image.getWidth();
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);

    ImageEffects::forEachRow(image.getHeight(), [&bitmap, &pixelFunction, width](int y)
    {
        uint8* p = bitmap.getLinePointer(y);

        for (int x = 0; x < width; ++x, p += bitmap.pixelStride)
            pixelFunction(p);
    });
}
} // namespace

void ImageEffects::applyGradientMap(juce::Image& image, const juce::ColourGradient& gradient)
{
    if (!isColourImage(image))
        return;

    // The grey level is an integer 0..255, so the gradient is looked up once per level.
    std::array<juce::Colour, 256> colours;

    for (int grey = 0; grey < 256; ++grey)
    {
        const float position = static_cast<float>(grey) * 0.00390625f;
        colours[static_cast<size_t>(grey)] = gradient.getColourAtPosition(position);
    }

    forEachColourPixel(image, [&colours](uint8* p)
    {
        const int r = clampTruncate(p[2] * 0.3 + 0.5);
        const int g = clampTruncate(p[1] * 0.59 + 0.5);
        const int b = clampTruncate(p[0] * 0.11 + 0.5);
        const auto& c = colours[static_cast<size_t>(std::min(255, r + g + b))];

        p[0] = c.getBlue();
        p[1] = c.getGreen();
        p[2] = c.getRed();
    });
}

void ImageEffects::applyGradientMap(juce::Image& image, juce::Colour first, juce::Colour second)
{
    juce::ColourGradient gradient;
    gradient.addColour(0.0, first);
    gradient.addColour(1.0, second);
    applyGradientMap(image, gradient);
}

void ImageEffects::applyGamma(juce::Image& image, float gamma)
{
    FloatSanitizers::sanitizeSingle(gamma);
    const double g = gamma;

    std::array<uint8, 256> table;

    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = clampTruncate(std::pow(c / 255.0, g) * 255.0 + 0.5);

    forEachColourPixel(image, [&table](uint8* p)
    {
        for (int c = 0; c < 3; ++c)
            p[c] = table[p[c]];
    });
}

void ImageEffects::applySepia(juce::Image& image)
{
    forEachColourPixel(image, [](uint8* p)
    {
        const double b = p[0], g = p[1], r = p[2];

        p[2] = clampTruncate((g * 0.769 + r * 0.393) + b * 0.189);
        p[1] = clampTruncate((g * 0.686 + r * 0.349) + b * 0.168);
        p[0] = clampTruncate((g * 0.534 + r * 0.272) + b * 0.131);
    });
}
} // namespace mivo
