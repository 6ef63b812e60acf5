#pragma once

// Test pictures of the image benchmarks.

#include <juce_graphics/juce_graphics.h>

namespace mivo::bench
{
/** An opaque ARGB image of random colours, the same for the same seed. */
inline juce::Image makeOpaqueNoise(int w, int h, int seed)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Random random(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = data.getPixelPointer(x, y);
            p[3] = 255;

            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<juce::uint8>(random.nextInt(256));
        }

    return image;
}
} // namespace mivo::bench
