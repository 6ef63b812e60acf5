#include "scripting/graphics/ScriptedDrawActions.h"

#include "scripting/graphics/DrawInspection.h"

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"
#include "toolkit/graphics/ImageEffects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>

namespace mivo::DrawInspection
{
namespace
{
std::atomic<Observer*> observer { nullptr };
}

void setObserver(Observer* o) noexcept { observer.store(o); }
Observer* getObserver() noexcept { return observer.load(std::memory_order_relaxed); }
} // namespace mivo::DrawInspection

namespace mivo::ScriptedDrawActions
{
namespace
{
juce::Path roundedPath(juce::Rectangle<float> area, float cornerSize, const Corners& c)
{
    juce::Path p;
    p.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                          c.topLeft, c.topRight, c.bottomLeft, c.bottomRight);
    return p;
}

// Recorded numbers may be anything a script passed; float-to-int must stay defined.
int toInt(float v)
{
    return ScriptValueHelpers::toIntSafe(v);
}

bool noCornerRounded(const Corners& c)
{
    return !c.topLeft && !c.topRight && !c.bottomLeft && !c.bottomRight;
}

// Set by a replayed transform or opacity: later images of that paint are resampled as they are
// drawn (a translucent copy rounds its blend apart from a translucent resampled draw).
thread_local const juce::Graphics* transformedContext = nullptr;
thread_local const juce::Graphics* translucentContext = nullptr;

/** Panel images shown at another size than their own, resampled once per process: the slots and
    displays draw the same pool image at the same size in every paint, and resampling costs several
    times a copy. Pool images never change their pixels, so an entry stays right while its source
    lives (the entry holds it). The least recently drawn go first beyond a budget of pixels. */
class ScaledImages
{
public:
    static ScaledImages& get()
    {
        static ScaledImages instance;
        return instance;
    }

    /** The source's area resampled to w by h as Graphics::drawImage draws it at the origin. */
    juce::Image find(const juce::Image& source, juce::Rectangle<int> area, int w, int h)
    {
        const std::lock_guard<std::mutex> sl(lock);

        for (auto e = entries.begin(); e != entries.end(); ++e)
        {
            if (e->source.getPixelData() == source.getPixelData() && e->area == area && e->scaled.getWidth() == w
                && e->scaled.getHeight() == h)
            {
                entries.splice(entries.begin(), entries, e);
                return entries.front().scaled;
            }
        }

        juce::Image scaled(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

        {
            juce::Graphics g(scaled);
            g.drawImage(source, 0, 0, w, h, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        }

        entries.push_front({ source, area, scaled });
        pixels += (juce::int64) w * h;

        while (pixels > budgetPixels && entries.size() > 1)
        {
            pixels -= (juce::int64) entries.back().scaled.getWidth() * entries.back().scaled.getHeight();
            entries.pop_back();
        }

        return scaled;
    }

private:
    struct Entry
    {
        juce::Image source;
        juce::Rectangle<int> area;
        juce::Image scaled;
    };

    static constexpr juce::int64 budgetPixels = 4 * 1024 * 1024;

    std::mutex lock;
    std::list<Entry> entries;
    juce::int64 pixels = 0;
};
} // namespace

void setOpacity::perform(juce::Graphics& g)
{
    translucentContext = alpha < 1.0f ? &g : nullptr;
    g.setOpacity(alpha);
}

void addTransform::perform(juce::Graphics& g)
{
    transformedContext = &g;
    g.addTransform(transform);
}

void fillRoundedRect::perform(juce::Graphics& g)
{
    if (corners.allRounded)
        g.fillRoundedRectangle(area, cornerSize);
    else if (noCornerRounded(corners))
        g.fillRect(area);
    else
    {
        const auto p = roundedPath(area, cornerSize, corners);

        if (!g.getClipBounds().isEmpty() && !p.isEmpty())
            g.fillPath(p);
    }
}

void drawRoundedRectangle::perform(juce::Graphics& g)
{
    if (corners.allRounded)
        g.drawRoundedRectangle(area, cornerSize, borderSize);
    else if (noCornerRounded(corners))
        g.drawRect(area, borderSize);
    else
        g.strokePath(roundedPath(area, cornerSize, corners), juce::PathStrokeType(borderSize), {});
}

void drawImageWithin::perform(juce::Graphics& g)
{
    g.drawImageWithin(image, toInt(area.getX()), toInt(area.getY()), toInt(area.getWidth()), toInt(area.getHeight()),
                      juce::RectanglePlacement(juce::RectanglePlacement::centred));
}

void drawText::perform(juce::Graphics& g)
{
    if (auto* o = DrawInspection::getObserver())
        o->textDrawn(g, text, area, juce::Justification(justification));

    g.drawText(text, area, juce::Justification(justification), true);
}

void drawImage::perform(juce::Graphics& g)
{
    if (auto* o = DrawInspection::getObserver())
        o->imageDrawn(g, area);

    const int width = image.isValid() ? image.getWidth() : 0;
    const auto sourceHeight = ScriptValueHelpers::toIntSafe(static_cast<double>(area.getHeight()) * sourceScale);
    juce::Rectangle<int> dest(toInt(area.getX()), toInt(area.getY()), toInt(area.getWidth()), toInt(area.getHeight()));
    juce::Rectangle<int> source(0, yOffset, width, sourceHeight);

    // Drawn unscaled from inside the image, only the part the repainted region shows is handed on:
    // the renderer prepares its clip over the whole drawn area, which for a background under a
    // small repaint costs more than the pixels. The margin keeps resampled edges under a zoom.
    if (dest.getWidth() == source.getWidth() && dest.getHeight() == source.getHeight() && image.getBounds().contains(source))
    {
        const auto shown = dest.getIntersection(g.getClipBounds().expanded(2));

        if (shown.isEmpty())
            return;

        source = shown.translated(source.getX() - dest.getX(), source.getY() - dest.getY());
        dest = shown;
    }

    // Resampled to the shown size once: drawn into pixels one to one, the copy blends as the
    // resampled image would. A scaled or transformed context resamples as it draws.
    const bool scaled = dest.getWidth() != source.getWidth() || dest.getHeight() != source.getHeight();

    if (scaled && transformedContext != &g && translucentContext != &g && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f
        && image.getBounds().contains(source) && ! source.isEmpty() && dest.getWidth() > 0 && dest.getHeight() > 0
        && (juce::int64) dest.getWidth() * dest.getHeight() <= 2048 * 2048)
    {
        if (g.clipRegionIntersects(dest))
            g.drawImageAt(ScaledImages::get().find(image, source, dest.getWidth(), dest.getHeight()), dest.getX(), dest.getY());

        return;
    }

    g.drawImage(image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), source.getX(), source.getY(),
                source.getWidth(), source.getHeight());
}

void drawHorizontalLine::perform(juce::Graphics& g)
{
    if (right > left)
        g.fillRect(juce::Rectangle<float>(left, static_cast<float>(y), right - left, 1.0f));
}

void drawVerticalLine::perform(juce::Graphics& g)
{
    if (bottom > top)
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, bottom - top));
}

void drawFittedText::perform(juce::Graphics& g)
{
    const auto* a = area.getArray();

    if (a == nullptr || a->size() < 4)
        return;

    using namespace ScriptValueHelpers;
    const juce::Rectangle<int> r(toIntSafe(getNumberAt(area, 0)), toIntSafe(getNumberAt(area, 1)),
                                 toIntSafe(getNumberAt(area, 2)), toIntSafe(getNumberAt(area, 3)));

    g.drawFittedText(text, r, juce::Justification(justification), maxLines, minimumHorizontalScale);
}

void addDropShadowFromAlpha::perform(juce::Graphics& g)
{
    if (!mainImage.isValid() || mainImage.getWidth() < 1 || mainImage.getHeight() < 1)
        return;

    g.saveState();
    g.addTransform(juce::AffineTransform::scale(1.0f / scaleFactor));

    // JUCE blurs with one pass over the image per radius step: a script's huge radius would hold
    // the message thread for minutes, and beyond this the shadow no longer changes visibly.
    constexpr int largestRadius = 256;
    auto physical = ImageEffects::makeDropShadow(shadow.colour, std::min(largestRadius, toInt(static_cast<float>(shadow.radius) * scaleFactor)));

    if (physical.radius > 0)
        physical.drawForImage(g, mainImage);

    g.restoreState();
}

void drawDropShadowFromPath::perform(juce::Graphics& g)
{
    const float s = scaleFactor;
    const auto r = static_cast<float>(radius);

    const auto inner = juce::Rectangle<float>(r, r, area.getWidth(), area.getHeight()) * s;
    const auto outer = juce::Rectangle<float>(area.getX() - r, area.getY() - r, std::max(0.0f, area.getWidth() + 2 * r),
                                              std::max(0.0f, area.getHeight() + 2 * r)) * s;

    const int w = toInt(outer.getWidth());
    const int h = toInt(outer.getHeight());

    // Nothing to draw, or an area no screen shows.
    constexpr int largestSide = 16384;

    if (w < 1 || h < 1 || w > largestSide || h > largestSide || g.getClipBounds().isEmpty())
        return;

    // Only the part the clip shows, with the blur's reach around it: the whole of an area of
    // that size would be an image of a gigabyte.
    constexpr int largestBlurRadius = 254;
    const int reach = std::min(std::max(radius, 0), largestBlurRadius) + 1;
    const juce::Rectangle<int> whole(toInt(outer.getX()), toInt(outer.getY()), w, h);
    const auto region = whole.getIntersection(g.getClipBounds().expanded(reach));

    if (region.isEmpty())
        return;

    const auto offset = (region.getPosition() - whole.getPosition()).toFloat();
    juce::Image shadowImage(juce::Image::ARGB, region.getWidth(), region.getHeight(), true);
    const auto bounds = path.getBounds();

    // A path without width or height has no defined stretch: it fills nothing.
    if (!path.isEmpty() && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        const auto stretch = juce::AffineTransform::translation(-bounds.getX(), -bounds.getY())
                                 .scaled(inner.getWidth() / bounds.getWidth(), inner.getHeight() / bounds.getHeight())
                                 .translated(inner.getX() - offset.x, inner.getY() - offset.y);

        juce::Graphics ig(shadowImage);
        ig.setColour(colour);
        ig.fillPath(path, stretch);
    }

    ImageEffects::stackBlur(shadowImage, radius);

    g.getInternalContext().drawImage(shadowImage, juce::AffineTransform::translation(static_cast<float>(region.getX()),
                                                                                     static_cast<float>(region.getY())));
}
} // namespace mivo::ScriptedDrawActions
