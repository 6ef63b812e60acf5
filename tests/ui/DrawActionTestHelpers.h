#pragma once

#include "scripting/graphics/DrawActions.h"
#include "scripting/view/ComponentRenderTarget.h"

#include <array>
#include <functional>

namespace mivo::test
{
/** Straight red, green, blue and alpha of one pixel. */
using Rgba = std::array<int, 4>;

inline Rgba pixelAt(const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt(x, y);
    return { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() };
}

inline bool sameImages(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;

    return true;
}

/** The number of pixels of the area that pass the test. */
inline int countPixels(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;

    return n;
}

/** Replays the handler's published list into a software image the size of a component. */
inline juce::Image renderHandler(DrawActions::Handler& handler, int w, int h)
{
    juce::Component component;
    component.setBounds(0, 0, w, h);

    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    DrawActions::Handler::Iterator(&handler).render(g, DrawActions::ComponentRenderTarget(component));
    return image;
}
} // namespace mivo::test
