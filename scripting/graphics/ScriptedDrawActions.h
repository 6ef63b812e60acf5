/*
 * Holds single calls on juce::Graphics as objects, so that a drawing can be recorded first and
 * painted later, as often as needed. Constructors take the arguments into members, and perform()
 * applies them to the Graphics it is given. The order of the records matters: colour, gradient and
 * font records paint nothing themselves but set the state used by the fills, lines and text after
 * them. SVG and shader records refer to live objects instead of copies.
 */
#pragma once

#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/DrawActions.h"

namespace mivo::ScriptingObjects
{
class ScriptShader;
}

namespace mivo::ScriptedDrawActions
{
using ActionBase = DrawActions::ActionBase;

// JUCE fills the whole clip region here and restores its state afterwards, so the colour set by an
// earlier setColour still holds for the records that follow. A fully transparent colour paints
// nothing.
struct fillAll : ActionBase
{
    explicit fillAll(juce::Colour c) : colour(c) {}
    void perform(juce::Graphics& g) override { g.fillAll(colour); }
    const juce::Colour colour;
};

// Stays in force until another setColour or setGradientFill record replaces it, since both set the
// same current fill.
struct setColour : ActionBase
{
    explicit setColour(juce::Colour c) : colour(c) {}
    void perform(juce::Graphics& g) override { g.setColour(colour); }
    const juce::Colour colour;
};

struct setOpacity : ActionBase
{
    explicit setOpacity(float a) : alpha(a) {}
    void perform(juce::Graphics& g) override;
    const float alpha;
};

struct addTransform : ActionBase
{
    explicit addTransform(juce::AffineTransform t) : transform(t) {}
    void perform(juce::Graphics& g) override;
    const juce::AffineTransform transform;
};

struct fillPath : ActionBase
{
    explicit fillPath(const juce::Path& p) : path(p) {}
    void perform(juce::Graphics& g) override { g.fillPath(path); }
    // A copy of the points: changing the source path after recording does not change what is
    // replayed.
    const juce::Path path;
};

struct drawPath : ActionBase
{
    drawPath(const juce::Path& p, const juce::PathStrokeType& s) : path(p), strokeType(s) {}
    // The empty transform is the identity, so the stroke is made in the path's own coordinates and
    // its thickness is not scaled here.
    void perform(juce::Graphics& g) override { g.strokePath(path, strokeType, {}); }
    const juce::Path path;
    const juce::PathStrokeType strokeType;
};

struct fillRect : ActionBase
{
    explicit fillRect(juce::Rectangle<float> a) : area(a) {}
    void perform(juce::Graphics& g) override { g.fillRect(area); }
    const juce::Rectangle<float> area;
};

struct fillEllipse : ActionBase
{
    explicit fillEllipse(juce::Rectangle<float> a) : area(a) {}
    void perform(juce::Graphics& g) override { g.fillEllipse(area); }
    const juce::Rectangle<float> area;
};

// JUCE draws this border inwards from the edge. An area of 100 x 50 with borderSize 2 keeps its
// outer size and leaves 96 x 46 free inside.
struct drawRect : ActionBase
{
    drawRect(juce::Rectangle<float> a, float b) : area(a), borderSize(b) {}
    void perform(juce::Graphics& g) override { g.drawRect(area, borderSize); }
    const juce::Rectangle<float> area;
    const float borderSize;
};

// Unlike the border of drawRect, the line is centred on the outline. With an area from 0 to 100
// and a thickness of 4 it reaches from -2 to 102, so shrink the area by half the thickness if
// nothing may be clipped.
struct drawEllipse : ActionBase
{
    drawEllipse(juce::Rectangle<float> a, float t) : area(a), lineThickness(t) {}
    void perform(juce::Graphics& g) override { g.drawEllipse(area, lineThickness); }
    const juce::Rectangle<float> area;
    const float lineThickness;
};

/** Which corners of a rounded rectangle are rounded: all, or the four flags in the order
    top-left, top-right, bottom-left, bottom-right. */
struct Corners
{
    bool allRounded = true;
    // These start as true as well, so clearing allRounded alone still describes four rounded
    // corners; a corner becomes square when its own flag is cleared too.
    bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;
};

struct fillRoundedRect : ActionBase
{
    fillRoundedRect(juce::Rectangle<float> a, float c, Corners k) : area(a), cornerSize(c), corners(k) {}
    void perform(juce::Graphics& g) override;
    const juce::Rectangle<float> area;
    const float cornerSize;
    const Corners corners;
};

struct drawRoundedRectangle : ActionBase
{
    drawRoundedRectangle(juce::Rectangle<float> a, float c, float b, Corners k)
        : area(a), cornerSize(c), borderSize(b), corners(k)
    {
    }
    void perform(juce::Graphics& g) override;
    const juce::Rectangle<float> area;
    const float cornerSize;
    const float borderSize;
    const Corners corners;
};

struct drawImageWithin : ActionBase
{
    drawImageWithin(const juce::Image& i, juce::Rectangle<float> a) : image(i), area(a) {}
    void perform(juce::Graphics& g) override;
    // juce::Image is a shared handle: the record keeps the pixels alive without copying them, and
    // pixels changed after recording show up in the replay.
    const juce::Image image;
    const juce::Rectangle<float> area;
};

/** Shows the horizontal strip of the image at yOffset (image pixels), the image scaled so
    that its width fits the area. */
struct drawImage : ActionBase
{
    drawImage(const juce::Image& i, juce::Rectangle<float> a, float scale, int offset)
        : image(i), area(a), sourceScale(scale), yOffset(offset)
    {
    }
    void perform(juce::Graphics& g) override;
    const juce::Image image;
    const juce::Rectangle<float> area;
    const float sourceScale;
    const int yOffset;
};

struct drawHorizontalLine : ActionBase
{
    drawHorizontalLine(int yToUse, float l, float r) : y(yToUse), left(l), right(r) {}
    void perform(juce::Graphics& g) override;
    const int y;
    const float left, right;
};

struct drawVerticalLine : ActionBase
{
    drawVerticalLine(int xToUse, float t, float b) : x(xToUse), top(t), bottom(b) {}
    void perform(juce::Graphics& g) override;
    const int x;
    const float top, bottom;
};

struct drawLine : ActionBase
{
    drawLine(float x1, float y1, float x2, float y2, float t)
        : startX(x1), startY(y1), endX(x2), endY(y2), lineThickness(t)
    {
    }
    void perform(juce::Graphics& g) override { g.drawLine(startX, startY, endX, endY, lineThickness); }
    const float startX, startY, endX, endY, lineThickness;
};

struct setFont : ActionBase
{
    explicit setFont(const juce::Font& f) : font(f) {}
    void perform(juce::Graphics& g) override { g.setFont(font); }
    const juce::Font font;
};

struct setGradientFill : ActionBase
{
    // Takes over the caller's gradient, colour stops included, instead of copying it. The member
    // is const afterwards, so each replay passes it on unchanged and the record can be performed
    // again.
    explicit setGradientFill(juce::ColourGradient&& gr) : gradient(std::move(gr)) {}
    void perform(juce::Graphics& g) override { g.setGradientFill(gradient); }
    const juce::ColourGradient gradient;
};

struct drawText : ActionBase
{
    drawText(const juce::String& t, juce::Rectangle<float> a, int j) : text(t), area(a), justification(j) {}
    void perform(juce::Graphics& g) override;
    const juce::String text;
    const juce::Rectangle<float> area;
    const int justification;
};

/** The area stays the script value and is read at replay; anything but an array of at
    least four numbers draws nothing. */
struct drawFittedText : ActionBase
{
    drawFittedText(const juce::String& t, const juce::var& a, int j, int lines, float minScale)
        : text(t), area(a), justification(j), maxLines(lines), minimumHorizontalScale(minScale)
    {
    }
    void perform(juce::Graphics& g) override;
    const juce::String text;
    // Copying a var that holds an array shares the array, so elements the script changes between
    // recording and replay do move the text.
    const juce::var area;
    const int justification;
    const int maxLines;
    const float minimumHorizontalScale;
};

struct drawMultiLineText : ActionBase
{
    // The y value is the baseline of the first line, not the top of the text. Each further line
    // moves down by the font height plus leading: with a font height of 16, leading 4 and
    // baselineY 30, the second baseline is at 50.
    drawMultiLineText(const juce::String& t, int x, int y, int width, int j, float l)
        : text(t), startX(x), baselineY(y), maxLineWidth(width), justification(j), leading(l)
    {
    }
    void perform(juce::Graphics& g) override
    {
        g.drawMultiLineText(text, startX, baselineY, maxLineWidth, juce::Justification(justification), leading);
    }
    const juce::String text;
    // The justification is kept as plain JUCE flags and turned into a juce::Justification at
    // replay.
    const int startX, baselineY, maxLineWidth, justification;
    const float leading;
};

struct drawDropShadow : ActionBase
{
    drawDropShadow(juce::Rectangle<int> a, const juce::DropShadow& s) : area(a), shadow(s) {}
    void perform(juce::Graphics& g) override { shadow.drawForRectangle(g, area); }
    // Integer coordinates because DropShadow::drawForRectangle takes a Rectangle<int>; fractional
    // areas have to be rounded before they get here.
    const juce::Rectangle<int> area;
    const juce::DropShadow shadow;
};

/** A shadow that follows the alpha of everything painted before it. */
struct addDropShadowFromAlpha : ActionBase
{
    explicit addDropShadowFromAlpha(const juce::DropShadow& s) : shadow(s) {}
    void perform(juce::Graphics& g) override;
    // The shadow is made from pixels already painted, which a juce::Graphics cannot hand back, so
    // the record has to announce that it needs them as an image.
    bool wantsCachedImage() const override { return true; }
    juce::DropShadow shadow;
};

/** A blurred copy of a path stretched onto an area. */
struct drawDropShadowFromPath : ActionBase
{
    drawDropShadowFromPath(juce::Rectangle<float> a, const juce::Path& p, juce::Colour c, int r)
        : area(a), path(p), colour(c), radius(r)
    {
    }
    void perform(juce::Graphics& g) override;
    const juce::Rectangle<float> area;
    const juce::Path path;
    const juce::Colour colour;
    const int radius;
};
/** Draws an SVG object fitted into the bounds; the record keeps the object alive. */
struct drawSVG : ActionBase
{
    drawSVG(ScriptingObjects::SVGObject* s, juce::Rectangle<float> b, float o) : svg(s), bounds(b), opacity(o) {}
    void perform(juce::Graphics& g) override { svg->draw(g, bounds, opacity); }
    // The constructor's pointer must not be null: perform() uses it without a test. The object is
    // shared, not copied, so it is drawn in the state it has at replay.
    const ScriptingObjects::SVGObject::Ptr svg;
    const juce::Rectangle<float> bounds;
    const float opacity;
};

/** Runs a script shader over the area inside an OpenGL render and reads the frame back when
    the shader caches it. Holds the shader and the handler weakly: a deleted shader draws
    nothing. */
struct addShader : ActionBase
{
    addShader(DrawActions::Handler* h, ScriptingObjects::ScriptShader* s, juce::Rectangle<int> a);
    void perform(juce::Graphics& g) override;

    /** The frame of glArea (bottom-up OpenGL coordinates) as an ARGB image in cachedFrame. */
    void readBack(juce::Rectangle<int> glArea);

    // Not const, unlike the members below, because it is filled during replay. OpenGL counts rows
    // from the bottom: at scale 1, in a view 100 high, an area at y 10 with height 20 ends at 30
    // and so starts at y 70 in OpenGL coordinates.
    juce::Image cachedFrame;

    const juce::WeakReference<DrawActions::Handler> handler;
    const juce::WeakReference<ScriptingObjects::ScriptShader> shader;
    const juce::Rectangle<int> area;
};
} // namespace mivo::ScriptedDrawActions
