/*
 * Writes opaque rectangles straight into the image behind a software-rendered context. The
 * constructor reads the renderer's saved state and, for a whole-pixel translation with a rectangle
 * clip, keeps the clip, the origin and the mapped pixels. fillOpaque then shifts its area by that
 * origin, cuts it with each clip rectangle and hands the pieces to fillLines, which sends
 * four-byte ARGB pixels on to fillWords.
 */
#include "code_editor/editor/SoftwarePixels.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mcl
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

/** The renderer keeps its state to itself; a member pointer taken through a derived class reads it. */
struct StateOf : juce::LowLevelGraphicsSoftwareRenderer
{
    // The name goes through StateOf to get past the protected access, but the pointer's type
    // belongs to the base class, so it applies to a renderer that is not a StateOf.
    static SavedState& get(juce::LowLevelGraphicsSoftwareRenderer& r) { return *(r.*(&StateOf::stack)); }
};

/** Four pixels a store where the processor has them: the compiler leaves a plain loop at one. */
void fillWords(juce::uint32* p, int n, juce::uint32 value)
{
#if defined(__SSE2__)
    const auto four = _mm_set1_epi32((int) value);
    for (; n >= 16; n -= 16, p += 16)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), four);
    }
    for (; n >= 4; n -= 4, p += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
#endif
    // Takes what the wider loops left: 23 pixels are one round of 16, one of 4 and 3 here. Without
    // SSE2 it is the whole run.
    std::fill_n(p, n, value);
}

template <class PixelType>
void fillLines(juce::Image::BitmapData& data, juce::Rectangle<int> r, juce::PixelARGB colour)
{
    for (int y = r.getY(); y < r.getBottom(); ++y)
    {
        auto* p = data.getPixelPointer(r.getX(), y);
        if constexpr (std::is_same_v<PixelType, juce::PixelARGB>)
        {
            if (data.pixelStride == 4)
            {
                fillWords(reinterpret_cast<juce::uint32*>(p), r.getWidth(), colour.getNativeARGB());
                continue;
            }
        }
        for (int x = 0; x < r.getWidth(); ++x, p += data.pixelStride)
            reinterpret_cast<PixelType*>(p)->set(colour);
    }
}
} // namespace

SoftwarePixels::SoftwarePixels(juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (renderer == nullptr)
        return;
    // Set before the checks below, so isSoftwareRenderer can be true while isValid is false.
    software = true;
    auto& state = StateOf::get(*renderer);
    const auto* rectangles = dynamic_cast<const RectangleClip*>(state.clip.get());
    if (rectangles == nullptr || !state.transform.isOnlyTranslated || !state.image.isValid())
        return;
    const auto bounds = state.image.getBounds();
    // Cut to the image, since the fills write without a bounds check of their own.
    for (const auto& r : rectangles->clip)
        if (const auto inside = r.getIntersection(bounds); !inside.isEmpty())
            clip.add(inside);
    image = state.image;
    origin = state.transform.offset;
    data.emplace(image, juce::Image::BitmapData::readWrite);
}

bool SoftwarePixels::fillOpaque(juce::Rectangle<int> area, juce::Colour colour)
{
    if (!isValid() || !colour.isOpaque())
        return false;
    const auto pixel = colour.getPixelARGB();
    area += origin;
    for (const auto& c : clip)
    {
        const auto r = c.getIntersection(area);
        if (r.isEmpty())
            continue;
        switch (data->pixelFormat)
        {
        case juce::Image::ARGB: fillLines<juce::PixelARGB>(*data, r, pixel); break;
        case juce::Image::RGB: fillLines<juce::PixelRGB>(*data, r, pixel); break;
        case juce::Image::SingleChannel: fillLines<juce::PixelAlpha>(*data, r, pixel); break;
        case juce::Image::UnknownFormat:
        default: return false;
        }
    }
    // True also when the area lies outside the clip: nothing is left for the caller to draw.
    return true;
}
} // namespace mcl
