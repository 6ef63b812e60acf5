/*
 * Gives scripts a drawing object whose calls record steps for a later replay instead of painting
 * at once. The constructor registers a wrapper per script function; the wrapper calls the method
 * of the same name, which converts the script values to colours, areas, paths or numbers and hands
 * an action to record. Post effects such as the blurs attach to the current layer of
 * drawActionHandler instead, so they belong between beginLayer or beginBlendLayer and the matching
 * endLayer. The font setters also keep their font in currentFont, which getStringWidth reads while
 * the script is still running.
 */
#include "scripting/graphics/GraphicsObject.h"

#include "controller/MainController.h"
#include "controller/fonts/FontRegistry.h"
#include "modules/core/Processor.h"
#include "scripting/api/ConsoleAndColours.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/PathOperations.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/ScriptedPostDrawActions.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"
#include "toolkit/graphics/ImageEffects.h"

namespace mivo::ScriptingObjects
{
namespace
{
namespace SDA = ScriptedDrawActions;
namespace Post = ScriptedPostDrawActions;
using ScriptValueHelpers::sanitizeFloat;

juce::Colour colourOf(const juce::var& v)
{
    return juce::Colour(ContentHelpers::colourFromVar(v));
}

// Zero, denormal and non-finite numbers become 0.
float sanitised(const juce::var& v)
{
    return sanitizeFloat(static_cast<double>(v));
}

// Unsanitised numbers keep zero and denormals but are made finite before they are stored.
float plain(const juce::var& v)
{
    return ScriptValueHelpers::toFiniteFloat(v);
}

int toInt(const juce::var& v)
{
    return ScriptValueHelpers::toIntSafe(static_cast<double>(v));
}

int justificationOf(const juce::var& alignment)
{
    return ScriptValueHelpers::getJustification(alignment.toString());
}

bool isPlainObject(const juce::var& v)
{
    return v.getDynamicObject() != nullptr && !v.isArray();
}

// Limits a blur amount from a script to 0..100 before a post effect is built from it: 250 becomes
// 100 and -3 becomes 0.
int blurRadius(const juce::var& amount)
{
    return juce::jlimit(0, 100, toInt(amount));
}

// Callers use this to drop shapes that cannot be stretched. Because both tests are greater-than, a
// side that is NaN counts as having no area too.
bool hasArea(juce::Rectangle<float> r)
{
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f;
}

// Non-proportional: each axis is scaled so that the path's bounds fill the area.
void stretchOnto(juce::Path& p, juce::Rectangle<float> area)
{
    const auto b = p.getBounds();

    // A flat or empty path would divide by zero below, so it is left as it is. Callers that must
    // not draw such a path unstretched check hasArea first.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    // The order matters: move the bounds to the origin, scale there, then move to the target. With
    // bounds 10, 0, 20, 10 and the area 0, 0, 100, 100 the factors are 5 and 10, so the point 20,
    // 5 goes to 10, 5 and ends at 50, 50, the middle of the area.
    p.applyTransform(juce::AffineTransform::translation(-b.getX(), -b.getY())
                         .scaled(area.getWidth() / b.getWidth(), area.getHeight() / b.getHeight())
                         .translated(area.getX(), area.getY()));
}

// What a script's corner argument boils down to: one size for the shape plus the flags that tell
// which corners are rounded.
struct CornerData
{
    float size = 0.0f;
    SDA::Corners corners;
};

// Accepts two forms. A plain number is the corner size and leaves the default Corners; an object
// supplies CornerSize (0 when missing) and optionally a Rounded array of flags.
CornerData cornersOf(const juce::var& cornerData)
{
    CornerData d;

    if (!isPlainObject(cornerData))
    {
        d.size = sanitised(cornerData);
        return d;
    }

    d.size = sanitised(cornerData.getProperty("CornerSize", 0.0));
    const auto rounded = cornerData.getProperty("Rounded", {});

    // Without an array here the default Corners stay in place, so an object holding just a
    // CornerSize behaves like the plain number.
    if (rounded.isArray())
    {
        // A shorter array leaves the missing corners square.
        using ScriptValueHelpers::getBoolAt;
        // The leading false fills the first member of Corners and does not come from the script;
        // the four flags follow in array order. Rounded = [true, false] therefore gives false,
        // true, false, false, false.
        d.corners = { false, getBoolAt(rounded, 0), getBoolAt(rounded, 1), getBoolAt(rounded, 2),
                      getBoolAt(rounded, 3) };
    }

    return d;
}

// Serves fontFor when no main controller can be reached. The registry is a function-local static,
// so it is built at the first such request and then shared by later ones.
FontRegistry& fallbackFonts()
{
    static FontRegistry registry;
    return registry;
}
} // namespace

// The names and argument counts registered here are what scripts see. Keep each wrapper's argument
// order equal to that of the method it calls, since every argument is a juce::var and the compiler
// cannot notice a swap.
GraphicsObject::GraphicsObject(ScriptEngineOwner* processor, GraphicsParent* parentToUse)
    : ConstScriptingObject(processor, 0), parent(parentToUse)
{
    // Has to be in scope before the first addFunction call. The lambdas capture nothing and get
    // their object through the parameter a, so they do not depend on the instance that is being
    // constructed.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<GraphicsObject>());
    // Registration order is the script's function order.
    addFunction1("fillAll", [](ApiClass* a, juce::var c) { static_cast<GraphicsObject*>(a)->fillAll(c); return juce::var::undefined(); });
    addFunction1("setColour", [](ApiClass* a, juce::var c) { static_cast<GraphicsObject*>(a)->setColour(c); return juce::var::undefined(); });
    addFunction1("setOpacity", [](ApiClass* a, juce::var v) { static_cast<GraphicsObject*>(a)->setOpacity(v); return juce::var::undefined(); });
    addFunction2("drawRect", [](ApiClass* a, juce::var r, juce::var b) { static_cast<GraphicsObject*>(a)->drawRect(r, b); return juce::var::undefined(); });
    addFunction1("fillRect", [](ApiClass* a, juce::var r) { static_cast<GraphicsObject*>(a)->fillRect(r); return juce::var::undefined(); });
    addFunction3("drawRoundedRectangle", [](ApiClass* a, juce::var r, juce::var c, juce::var b) {
        static_cast<GraphicsObject*>(a)->drawRoundedRectangle(r, c, b);
        return juce::var::undefined();
    });
    addFunction2("fillRoundedRectangle", [](ApiClass* a, juce::var r, juce::var c) {
        static_cast<GraphicsObject*>(a)->fillRoundedRectangle(r, c);
        return juce::var::undefined();
    });
    // The script passes both x values before both y values; drawLine sorts them into points.
    addFunction5("drawLine", [](ApiClass* a, juce::var x1, juce::var x2, juce::var y1, juce::var y2, juce::var t) {
        static_cast<GraphicsObject*>(a)->drawLine(x1, x2, y1, y2, t);
        return juce::var::undefined();
    });
    addFunction3("drawHorizontalLine", [](ApiClass* a, juce::var y, juce::var x1, juce::var x2) {
        static_cast<GraphicsObject*>(a)->drawHorizontalLine(y, x1, x2);
        return juce::var::undefined();
    });
    addFunction3("drawVerticalLine", [](ApiClass* a, juce::var x, juce::var y1, juce::var y2) {
        static_cast<GraphicsObject*>(a)->drawVerticalLine(x, y1, y2);
        return juce::var::undefined();
    });
    addFunction2("setFont", [](ApiClass* a, juce::var n, juce::var s) { static_cast<GraphicsObject*>(a)->setFont(n, s); return juce::var::undefined(); });
    addFunction3("setFontWithSpacing", [](ApiClass* a, juce::var n, juce::var s, juce::var k) {
        static_cast<GraphicsObject*>(a)->setFontWithSpacing(n, s, k);
        return juce::var::undefined();
    });
    addFunction2("drawText", [](ApiClass* a, juce::var t, juce::var r) { static_cast<GraphicsObject*>(a)->drawText(t, r); return juce::var::undefined(); });
    addFunction3("drawAlignedText", [](ApiClass* a, juce::var t, juce::var r, juce::var j) {
        static_cast<GraphicsObject*>(a)->drawAlignedText(t, r, j);
        return juce::var::undefined();
    });
    addFunction5("drawFittedText", [](ApiClass* a, juce::var t, juce::var r, juce::var j, juce::var l, juce::var s) {
        static_cast<GraphicsObject*>(a)->drawFittedText(t, r, j, l, s);
        return juce::var::undefined();
    });
    addFunction5("drawMultiLineText", [](ApiClass* a, juce::var t, juce::var xy, juce::var w, juce::var j, juce::var l) {
        static_cast<GraphicsObject*>(a)->drawMultiLineText(t, xy, w, j, l);
        return juce::var::undefined();
    });
    addFunction1("drawMarkdownText", [](ApiClass* a, juce::var m) { static_cast<GraphicsObject*>(a)->drawMarkdownText(m); return juce::var::undefined(); });
    addFunction3("drawSVG", [](ApiClass* a, juce::var s, juce::var b, juce::var o) {
        static_cast<GraphicsObject*>(a)->drawSVG(s, b, o);
        return juce::var::undefined();
    });
    addFunction1("setGradientFill", [](ApiClass* a, juce::var d) { static_cast<GraphicsObject*>(a)->setGradientFill(d); return juce::var::undefined(); });
    addFunction2("drawEllipse", [](ApiClass* a, juce::var r, juce::var t) { static_cast<GraphicsObject*>(a)->drawEllipse(r, t); return juce::var::undefined(); });
    addFunction1("fillEllipse", [](ApiClass* a, juce::var r) { static_cast<GraphicsObject*>(a)->fillEllipse(r); return juce::var::undefined(); });
    addFunction4("drawImage", [](ApiClass* a, juce::var n, juce::var r, juce::var x, juce::var y) {
        static_cast<GraphicsObject*>(a)->drawImage(n, r, x, y);
        return juce::var::undefined();
    });
    addFunction3("drawDropShadow", [](ApiClass* a, juce::var r, juce::var c, juce::var s) {
        static_cast<GraphicsObject*>(a)->drawDropShadow(r, c, s);
        return juce::var::undefined();
    });
    addFunction5("drawDropShadowFromPath", [](ApiClass* a, juce::var p, juce::var r, juce::var c, juce::var s, juce::var o) {
        static_cast<GraphicsObject*>(a)->drawDropShadowFromPath(p, r, c, s, o);
        return juce::var::undefined();
    });
    addFunction2("addDropShadowFromAlpha", [](ApiClass* a, juce::var c, juce::var r) {
        static_cast<GraphicsObject*>(a)->addDropShadowFromAlpha(c, r);
        return juce::var::undefined();
    });
    addFunction3("drawTriangle", [](ApiClass* a, juce::var r, juce::var an, juce::var t) {
        static_cast<GraphicsObject*>(a)->drawTriangle(r, an, t);
        return juce::var::undefined();
    });
    addFunction2("fillTriangle", [](ApiClass* a, juce::var r, juce::var an) { static_cast<GraphicsObject*>(a)->fillTriangle(r, an); return juce::var::undefined(); });
    addFunction2("fillPath", [](ApiClass* a, juce::var p, juce::var r) { static_cast<GraphicsObject*>(a)->fillPath(p, r); return juce::var::undefined(); });
    addFunction3("drawPath", [](ApiClass* a, juce::var p, juce::var r, juce::var s) {
        static_cast<GraphicsObject*>(a)->drawPath(p, r, s);
        return juce::var::undefined();
    });
    addFunction2("rotate", [](ApiClass* a, juce::var an, juce::var c) { static_cast<GraphicsObject*>(a)->rotate(an, c); return juce::var::undefined(); });
    addFunction1("beginLayer", [](ApiClass* a, juce::var d) { static_cast<GraphicsObject*>(a)->beginLayer(d); return juce::var::undefined(); });
    addFunction1("gaussianBlur", [](ApiClass* a, juce::var b) { static_cast<GraphicsObject*>(a)->gaussianBlur(b); return juce::var::undefined(); });
    addFunction1("boxBlur", [](ApiClass* a, juce::var b) { static_cast<GraphicsObject*>(a)->boxBlur(b); return juce::var::undefined(); });
    addFunction0("desaturate", [](ApiClass* a) { static_cast<GraphicsObject*>(a)->desaturate(); return juce::var::undefined(); });
    addFunction1("addNoise", [](ApiClass* a, juce::var n) { static_cast<GraphicsObject*>(a)->addNoise(n); return juce::var::undefined(); });
    addFunction3("applyMask", [](ApiClass* a, juce::var p, juce::var r, juce::var i) {
        static_cast<GraphicsObject*>(a)->applyMask(p, r, i);
        return juce::var::undefined();
    });
    addFunction2("flip", [](ApiClass* a, juce::var h, juce::var r) { static_cast<GraphicsObject*>(a)->flip(h, r); return juce::var::undefined(); });
    addFunction3("applyHSL", [](ApiClass* a, juce::var h, juce::var s, juce::var l) {
        static_cast<GraphicsObject*>(a)->applyHSL(h, s, l);
        return juce::var::undefined();
    });
    addFunction1("applyGamma", [](ApiClass* a, juce::var v) { static_cast<GraphicsObject*>(a)->applyGamma(v); return juce::var::undefined(); });
    addFunction2("applyGradientMap", [](ApiClass* a, juce::var d, juce::var b) {
        static_cast<GraphicsObject*>(a)->applyGradientMap(d, b);
        return juce::var::undefined();
    });
    addFunction1("applySharpness", [](ApiClass* a, juce::var d) { static_cast<GraphicsObject*>(a)->applySharpness(d); return juce::var::undefined(); });
    addFunction0("applySepia", [](ApiClass* a) { static_cast<GraphicsObject*>(a)->applySepia(); return juce::var::undefined(); });
    addFunction3("applyVignette", [](ApiClass* a, juce::var m, juce::var r, juce::var f) {
        static_cast<GraphicsObject*>(a)->applyVignette(m, r, f);
        return juce::var::undefined();
    });
    // Unlike most wrappers, which return undefined, this one passes the method's result on, so a
    // script can tell whether the shader was accepted.
    addFunction2("applyShader", [](ApiClass* a, juce::var s, juce::var r) { return juce::var(static_cast<GraphicsObject*>(a)->applyShader(s, r)); });
    addFunction0("endLayer", [](ApiClass* a) { static_cast<GraphicsObject*>(a)->endLayer(); return juce::var::undefined(); });
    addFunction2("beginBlendLayer", [](ApiClass* a, juce::var m, juce::var al) {
        static_cast<GraphicsObject*>(a)->beginBlendLayer(m, al);
        return juce::var::undefined();
    });
    addFunction1("getStringWidth", [](ApiClass* a, juce::var t) { return juce::var(static_cast<GraphicsObject*>(a)->getStringWidth(t)); });
}

GraphicsObject::~GraphicsObject()
{
    parent = nullptr;
}

juce::Rectangle<float> GraphicsObject::toArea(const juce::var& v)
{
    return ScriptValueHelpers::varToRectangle(v, &rectangleResult);
}

void GraphicsObject::fillAll(const juce::var& colour)
{
    record(new SDA::fillAll(colourOf(colour)));
}

void GraphicsObject::setColour(const juce::var& colour)
{
    record(new SDA::setColour(colourOf(colour)));
}

void GraphicsObject::setOpacity(const juce::var& alphaValue)
{
    record(new SDA::setOpacity(plain(alphaValue)));
}

void GraphicsObject::drawRect(const juce::var& area, const juce::var& borderSize)
{
    record(new SDA::drawRect(toArea(area), sanitised(borderSize)));
}

void GraphicsObject::fillRect(const juce::var& area)
{
    record(new SDA::fillRect(toArea(area)));
}

void GraphicsObject::drawRoundedRectangle(const juce::var& area, const juce::var& cornerData, const juce::var& borderSize)
{
    const auto c = cornersOf(cornerData);
    record(new SDA::drawRoundedRectangle(toArea(area), c.size, sanitised(borderSize), c.corners));
}

void GraphicsObject::fillRoundedRectangle(const juce::var& area, const juce::var& cornerData)
{
    const auto c = cornersOf(cornerData);
    record(new SDA::fillRoundedRect(toArea(area), c.size, c.corners));
}

void GraphicsObject::drawLine(const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2,
                              const juce::var& lineThickness)
{
    // Reorders the script's x1, x2, y1, y2 into two points: drawLine(0, 100, 10, 20, 1) is
    // recorded as a line from 0, 10 to 100, 20.
    record(new SDA::drawLine(sanitised(x1), sanitised(y1), sanitised(x2), sanitised(y2), sanitised(lineThickness)));
}

void GraphicsObject::drawHorizontalLine(const juce::var& y, const juce::var& x1, const juce::var& x2)
{
    // The y position is a whole pixel row while the ends stay fractional, matching the parameter
    // types of JUCE's own call for horizontal lines.
    record(new SDA::drawHorizontalLine(toInt(y), sanitised(x1), sanitised(x2)));
}

void GraphicsObject::drawVerticalLine(const juce::var& x, const juce::var& y1, const juce::var& y2)
{
    record(new SDA::drawVerticalLine(toInt(x), sanitised(y1), sanitised(y2)));
}

// Looks the font up through the owner's main controller and drops to fallbackFonts as soon as one
// link of that chain is null. An object without an owner can therefore still record and measure
// text.
juce::Font GraphicsObject::fontFor(const juce::var& fontName, const juce::var& fontSize) const
{
    const auto name = fontName.toString();
    const auto size = sanitised(fontSize);

    if (getScriptProcessor() != nullptr && ownerAsProcessor != nullptr)
        if (auto* mc = ownerAsProcessor->getMainController())
            return mc->getFontByName(name, size);

    return fallbackFonts().getFontByName(name, size);
}

void GraphicsObject::setFont(const juce::var& fontName, const juce::var& fontSize)
{
    // Stored as well as recorded: the step takes effect at replay, but getStringWidth has to
    // measure during the script call.
    currentFont = fontFor(fontName, fontSize);
    record(new SDA::setFont(currentFont));
}

void GraphicsObject::setFontWithSpacing(const juce::var& fontName, const juce::var& fontSize, const juce::var& spacing)
{
    auto f = fontFor(fontName, fontSize);
    // The spacing is a proportion of the font height, so 0.1 at a height of 20 adds 2 pixels per
    // character. It must be set before the font is copied to currentFont, otherwise getStringWidth
    // would measure without it.
    f.setExtraKerningFactor(plain(spacing));
    currentFont = f;
    record(new SDA::setFont(currentFont));
}

void GraphicsObject::drawText(const juce::var& text, const juce::var& area)
{
    record(new SDA::drawText(text.toString(), toArea(area), juce::Justification::centred));
}

void GraphicsObject::drawAlignedText(const juce::var& text, const juce::var& area, const juce::var& alignment)
{
    record(new SDA::drawText(text.toString(), toArea(area), justificationOf(alignment)));
}

void GraphicsObject::drawFittedText(const juce::var& text, const juce::var& area, const juce::var& alignment,
                                    const juce::var& maxLines, const juce::var& scale)
{
    // The area stays the script value; the record reads it checked when it replays.
    record(new SDA::drawFittedText(text.toString(), area, justificationOf(alignment), toInt(maxLines), plain(scale)));
}

void GraphicsObject::drawMultiLineText(const juce::var& text, const juce::var& xy, const juce::var& maxWidth,
                                       const juce::var& alignment, const juce::var& leading)
{
    // Without a position array there is nowhere to put the text, so the call ends without a record
    // and without an error.
    if (!xy.isArray())
        return;

    using ScriptValueHelpers::getNumberAt;
    record(new SDA::drawMultiLineText(text.toString(), ScriptValueHelpers::toIntSafe(getNumberAt(xy, 0)),
                                      ScriptValueHelpers::toIntSafe(getNumberAt(xy, 1)), toInt(maxWidth),
                                      justificationOf(alignment), plain(leading)));
}

// Records an action owned by the markdown object rather than a new one. Drawing the same object
// twice in one paint routine therefore replays the same action twice, both times with the text and
// area it holds at that moment. MarkdownAction takes its lock while drawing because of these later
// changes.
void GraphicsObject::drawMarkdownText(const juce::var& markdownRenderer)
{
    auto* m = MarkdownObject::fromVar(markdownRenderer);

    if (m == nullptr)
    {
        reportScriptError("not a markdown renderer");
        return;
    }

    // The object's own action: later changes of its text show at the next paint.
    record(m->getAction());
}

void GraphicsObject::drawSVG(const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity)
{
    auto* svg = SVGObject::fromVar(svgObject);

    if (svg == nullptr)
    {
        reportScriptError("not a SVG object");
        return;
    }

    record(new SDA::drawSVG(svg, toArea(bounds), plain(opacity)));
}

// Expects a flat array: first colour, x1, y1, second colour, x2, y2, then optionally the radial
// flag and pairs of colour and position. A value that is not an array is reported, while an array
// with fewer than six entries just leaves the fill unchanged.
void GraphicsObject::setGradientFill(const juce::var& gradientData)
{
    const auto* a = gradientData.getArray();

    if (a == nullptr)
    {
        reportScriptError("Gradient Data is not sufficient");
        return;
    }

    if (a->size() < 6)
        return;

    using ScriptValueHelpers::getNumberAt;
    // The size is checked first, so an array of exactly six entries is a linear gradient.
    const bool radial = a->size() > 6 && ScriptValueHelpers::getBoolAt(gradientData, 6);

    juce::ColourGradient gradient(colourOf(a->getReference(0)), getNumberAt(gradientData, 1),
                                  getNumberAt(gradientData, 2), colourOf(a->getReference(3)),
                                  getNumberAt(gradientData, 4), getNumberAt(gradientData, 5), radial);

    // Extra stops start after the radial flag and come in pairs with the colour first. With nine
    // entries the loop runs once, for the colour at 7 and the position at 8; with eight entries
    // the colour at 7 has no position and is skipped. Positions are clamped to the 0..1 range that
    // ColourGradient works with, so 1.4 becomes 1.
    for (int i = 7; i + 1 < a->size(); i += 2)
        gradient.addColour(juce::jlimit(0.0, 1.0, static_cast<double>(getNumberAt(gradientData, i + 1))),
                           colourOf(a->getReference(i)));

    record(new SDA::setGradientFill(std::move(gradient)));
}

void GraphicsObject::drawEllipse(const juce::var& area, const juce::var& lineThickness)
{
    record(new SDA::drawEllipse(toArea(area), plain(lineThickness)));
}

void GraphicsObject::fillEllipse(const juce::var& area)
{
    record(new SDA::fillEllipse(toArea(area)));
}

// Images come from the parent by name, so the lookup needs a parent that has loaded images. When
// no valid image is found, a visible placeholder is recorded in its place and the name is
// reported.
void GraphicsObject::drawImage(const juce::var& imageName, const juce::var& area, const juce::var& xOffset,
                               const juce::var& yOffset)
{
    juce::ignoreUnused(plain(xOffset));
    const auto name = imageName.toString();
    juce::Image image;

    if (parent != nullptr && parent->hasLoadedImages())
        image = parent->getLoadedImage(name);
    else
        reportScriptError("drawImage is only allowed in a panel's paint routine");

    const auto r = toArea(area);

    if (image.isValid())
    {
        // The width is the divisor of the scale below, so an area without width is dropped here.
        if (r.getWidth() == 0.0f)
            return;

        // Image pixels per unit of area width: an image 200 pixels wide in an area 100 wide gives
        // 2. The height of the area has no part in it.
        const auto scale = static_cast<double>(image.getWidth()) / static_cast<double>(r.getWidth());
        record(new SDA::drawImage(image, r, static_cast<float>(scale), toInt(yOffset)));
        return;
    }

    // The placeholder is a grey box with a black one-pixel border and a centred "XXX", built from
    // ordinary steps. Their order counts, as each colour applies to the shape recorded after it.
    record(new SDA::setColour(juce::Colour(0xff808080)));
    record(new SDA::fillRect(r));
    record(new SDA::setColour(juce::Colour(0xff000000)));
    record(new SDA::drawRect(r, 1.0f));
    record(new SDA::setFont(juce::Font(14.0f)));
    record(new SDA::drawText("XXX", r, juce::Justification::centred));
    reportScriptError("Image " + name + " not found");
}

void GraphicsObject::drawDropShadow(const juce::var& area, const juce::var& colour, const juce::var& radius)
{
    const auto r = ScriptValueHelpers::varToIntRectangle(area, &rectangleResult);
    record(new SDA::drawDropShadow(r, ImageEffects::makeDropShadow(colourOf(colour), toInt(radius))));
}

void GraphicsObject::drawDropShadowFromPath(const juce::var& path, const juce::var& area, const juce::var& colour,
                                            const juce::var& radius, const juce::var& offset)
{
    auto* p = PathObject::fromVar(path);

    if (p == nullptr)
        return;

    const auto r = ScriptValueHelpers::varToIntRectangle(area, &rectangleResult);
    const auto o = ScriptValueHelpers::varToPoint(offset, &rectangleResult);
    // The offset moves the target area while the size stays the same: area 10, 10, 50, 50 with
    // offset 2, 3 becomes 12, 13, 50, 50. The path itself is handed over unchanged.
    const juce::Rectangle<float> shifted(static_cast<float>(r.getX()) + o.x, static_cast<float>(r.getY()) + o.y,
                                         static_cast<float>(r.getWidth()), static_cast<float>(r.getHeight()));

    record(new SDA::drawDropShadowFromPath(shifted, p->path, colourOf(colour), toInt(radius)));
}

void GraphicsObject::addDropShadowFromAlpha(const juce::var& colour, const juce::var& radius)
{
    // Recorded as a drawing step, not added as a post effect, so there is no check for an open
    // layer here.
    record(new SDA::addDropShadowFromAlpha(ImageEffects::makeDropShadow(colourOf(colour), toInt(radius))));
}

// Builds a triangle in a unit square with its tip at the top, turns it by the angle in radians and
// then fits it to the area. Angle 0 points up, a quarter turn points right and a half turn points
// down.
juce::Path GraphicsObject::makeTriangle(juce::Rectangle<float> area, float angle)
{
    juce::Path p;
    p.startNewSubPath(0.5f, 0.0f);
    p.lineTo(1.0f, 1.0f);
    p.lineTo(0.0f, 1.0f);
    p.closeSubPath();
    // Turning around the origin moves the shape out of the unit square, which does no harm because
    // stretchOnto starts from the new bounds. The stretch has to come last: rotating afterwards
    // would push the triangle out of its area.
    p.applyTransform(juce::AffineTransform::rotation(angle));
    stretchOnto(p, area);
    return p;
}

void GraphicsObject::drawTriangle(const juce::var& area, const juce::var& angle, const juce::var& lineThickness)
{
    const auto p = makeTriangle(toArea(area), plain(angle));
    record(new SDA::drawPath(p, juce::PathStrokeType(plain(lineThickness), juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt)));
}

void GraphicsObject::fillTriangle(const juce::var& area, const juce::var& angle)
{
    auto p = makeTriangle(toArea(area), plain(angle));
    p.setUsingNonZeroWinding(true);
    record(new SDA::fillPath(p));
}

void GraphicsObject::fillPath(const juce::var& path, const juce::var& area)
{
    auto* object = PathObject::fromVar(path);

    if (object == nullptr)
        return;

    // A copy, so that stretching it does not alter the script's path object, which may be drawn
    // again with another area.
    auto p = object->path;

    // A path without width or height encloses nothing to fill, so it is dropped whether or not an
    // area was given.
    if (!hasArea(p.getBounds()))
        return;

    if (area.isArray())
        stretchOnto(p, toArea(area));

    record(new SDA::fillPath(p));
}

// A flat path can still be stroked: a horizontal line from 0, 5 to 100, 5 is recorded when no area
// is passed. The size check applies when an area array is given, because then the path has to be
// stretched.
void GraphicsObject::drawPath(const juce::var& path, const juce::var& area, const juce::var& strokeStyle)
{
    auto* object = PathObject::fromVar(path);

    if (object == nullptr)
        return;

    auto p = object->path;

    if (area.isArray())
    {
        const auto r = toArea(area);

        if (!hasArea(p.getBounds()) || !hasArea(r))
            return;

        stretchOnto(p, r);
    }

    record(new SDA::drawPath(p, ScriptValueHelpers::varToStrokeType(strokeStyle)));
}

void GraphicsObject::rotate(const juce::var& angleInRadian, const juce::var& center)
{
    const auto c = ScriptValueHelpers::varToPoint(center, &rectangleResult);
    record(new SDA::addTransform(juce::AffineTransform::rotation(sanitised(angleInRadian), c.x, c.y)));
}

void GraphicsObject::beginLayer(const juce::var& drawOnParent)
{
    drawActionHandler.beginLayer(static_cast<bool>(drawOnParent));
}

// Takes over the effect in every case. Callers create it before anyone knows whether a layer is
// open, so they must not keep or delete the pointer.
void GraphicsObject::addPostEffect(const char* message, DrawActions::PostActionBase* effect)
{
    // Holds the first reference for the duration of the call. With a layer the count goes to 2 and
    // falls back to 1, leaving the layer as owner; without one it falls from 1 to 0 and the effect
    // is deleted.
    const juce::ReferenceCountedObjectPtr<DrawActions::PostActionBase> owned(effect);

    if (auto* l = layerFor(message))
        l->addPostAction(owned.get());
}

// Returns the layer that post effects attach to, or null after reporting the message when none is
// open. Callers must check the result before they use it.
DrawActions::ActionLayer* GraphicsObject::layerFor(const char* message)
{
    auto* layer = drawActionHandler.getCurrentLayer();

    if (layer == nullptr)
        reportScriptError(message);

    return layer;
}

void GraphicsObject::gaussianBlur(const juce::var& blurAmount)
{
    addPostEffect("You need to create a layer for gaussian blur", new Post::guassianBlur(blurRadius(blurAmount)));
}

void GraphicsObject::boxBlur(const juce::var& blurAmount)
{
    addPostEffect("You need to create a layer for box blur", new Post::boxBlur(blurRadius(blurAmount)));
}

void GraphicsObject::desaturate()
{
    addPostEffect("You need to create a layer for desaturating", new Post::desaturate());
}

// The painted size of the parent with its origin at 0, 0. Without a parent it is empty, which
// addNoise recognises by a side below 1.
juce::Rectangle<int> GraphicsObject::parentArea() const
{
    if (parent == nullptr)
        return {};

    const auto size = parent->getPaintedSize();
    return { 0, 0, size.x, size.y };
}

// Takes either a floating-point amount, which covers the parent's area with coloured noise at
// scale 1, or an object with alpha, monochromatic, scaleFactor and area. Both forms go to record
// as a drawing step, so unlike the effects that use addPostEffect noise needs no open layer.
void GraphicsObject::addNoise(const juce::var& noiseAmount)
{
    if (noiseAmount.isDouble())
    {
        const auto area = parentArea();

        if (area.getWidth() < 1 || area.getHeight() < 1)
        {
            reportScriptError("No valid area for noise map specified");
            return;
        }

        // The record gets the shared pointer to the noise cache instead of a reference to the
        // handler's, so it can still be replayed when the handler is gone.
        record(new Post::addNoise(drawActionHandler.getSharedNoiseMapManager(),
                                  juce::jlimit(0.0f, 1.0f, plain(noiseAmount)), 1.0f, area, false));
        return;
    }

    if (!isPlainObject(noiseAmount))
        return;

    const auto alpha = juce::jlimit(0.0f, 1.0f, plain(noiseAmount.getProperty("alpha", 0.0)));
    const bool mono = static_cast<bool>(noiseAmount.getProperty("monochromatic", false));

    auto scale = plain(noiseAmount.getProperty("scaleFactor", 1.0));

    // A scaleFactor of -1 stands for the current render scale of the handler. It is replaced
    // before the clamp below, which would otherwise turn it into 0.125.
    if (scale == -1.0f)
        scale = drawActionHandler.getScaleFactor();

    // Also bounds the value taken from the handler: a render scale of 3 is recorded as 2.
    scale = juce::jlimit(0.125f, 2.0f, scale);

    const auto areaValue = noiseAmount.getProperty("area", {});
    // An area that is missing or not an array means the whole parent area.
    const auto area = areaValue.isArray() ? ScriptValueHelpers::varToIntRectangle(areaValue, &rectangleResult)
                                          : parentArea();

    if (area.getWidth() < 1 || area.getHeight() < 1)
    {
        reportScriptError("Invalid area for noise map");
        return;
    }

    constexpr auto maxSide = static_cast<float>(DrawActions::NoiseMapManager::maxMapSide);

    // Compares the scaled size, since that is the size of the noise image: an area 1500 wide at
    // scale 2 needs 3000 pixels and passes the limit of 2048, while at scale 1 it fits.
    if (static_cast<float>(area.getWidth()) * scale > maxSide || static_cast<float>(area.getHeight()) * scale > maxSide)
        reportScriptError("addNoise(): a noise image is at most " + juce::String(DrawActions::NoiseMapManager::maxMapSide)
                          + " pixels wide and high; a larger area repeats it");

    record(new Post::addNoise(drawActionHandler.getSharedNoiseMapManager(), alpha, scale, area, mono));
}

void GraphicsObject::applyMask(const juce::var& path, const juce::var& area, const juce::var& invert)
{
    // The layer is looked up before the path is read, so a missing layer is reported ahead of a
    // bad path. As it is already at hand, the mask is added to it directly rather than through
    // addPostEffect.
    auto* l = layerFor("You need to create a layer for applying a mask");

    if (l == nullptr)
        return;

    auto* object = PathObject::fromVar(path);

    if (object == nullptr)
    {
        reportScriptError("No valid path object supplied");
        return;
    }

    auto p = object->path;

    // A path without width or height cannot be stretched onto the area: no mask.
    if (!hasArea(p.getBounds()))
        return;

    stretchOnto(p, toArea(area));
    l->addPostAction(new Post::applyMask(p, static_cast<bool>(invert)));
}

void GraphicsObject::flip(const juce::var& horizontally, const juce::var& totalArea)
{
    // Just the width and height of this area are used; its position has no influence on the
    // transform.
    const auto r = ScriptValueHelpers::varToIntRectangle(totalArea, &rectangleResult);
    const auto w = static_cast<float>(r.getWidth());
    const auto h = static_cast<float>(r.getHeight());

    // Mirrors one axis and shifts it back into view: horizontally x becomes w - x, so with a width
    // of 100 the point at 10 lands at 90. Vertically y becomes h - y in the same way. Without the
    // shift the result would lie at negative coordinates.
    const auto t = static_cast<bool>(horizontally) ? juce::AffineTransform(-1.0f, 0.0f, w, 0.0f, 1.0f, 0.0f)
                                                   : juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, h);
    record(new SDA::addTransform(t));
}

void GraphicsObject::applyHSL(const juce::var& hue, const juce::var& saturation, const juce::var& lightness)
{
    addPostEffect("You need to create a layer for applying HSL", new Post::applyHSL(plain(hue), plain(saturation), plain(lightness)));
}

void GraphicsObject::applyGamma(const juce::var& gamma)
{
    addPostEffect("You need to create a layer for applying gamma", new Post::applyGamma(plain(gamma)));
}

void GraphicsObject::applyGradientMap(const juce::var& darkColour, const juce::var& brightColour)
{
    addPostEffect("You need to create a layer for applyGradientMap", new Post::applyGradientMap(colourOf(darkColour), colourOf(brightColour)));
}

void GraphicsObject::applySharpness(const juce::var& delta)
{
    addPostEffect("You need to create a layer for applySharpness", new Post::applySharpness(toInt(delta)));
}

void GraphicsObject::applySepia()
{
    addPostEffect("You need to create a layer for applySepia", new Post::applySepia());
}

void GraphicsObject::applyVignette(const juce::var& amount, const juce::var& radius, const juce::var& falloff)
{
    addPostEffect("You need to create a layer for applyVignette", new Post::applyVignette(plain(amount), plain(radius), plain(falloff)));
}

// Returns false when the value is not a shader object and true once the step is recorded. True
// says nothing about how the shader runs, because that happens at replay.
bool GraphicsObject::applyShader(const juce::var& shader, const juce::var& area)
{
    auto* s = ScriptShader::fromVar(shader);

    if (s == nullptr)
        return false;

    // Nearest integers, ties to even.
    const auto a = toArea(area);
    // Position and size are rounded separately: 10.5 becomes 10 and 11.5 becomes 12. The tie rule
    // is that of std::nearbyint in the default rounding mode.
    auto round = [](float v) { return ScriptValueHelpers::toIntSafe(std::nearbyint((double) v)); };
    record(new SDA::addShader(&drawActionHandler, s, { round(a.getX()), round(a.getY()), round(a.getWidth()), round(a.getHeight()) }));
    return true;
}

void GraphicsObject::endLayer()
{
    drawActionHandler.endLayer();
}

void GraphicsObject::beginBlendLayer(const juce::var& blendMode, const juce::var& alpha)
{
    const auto name = blendMode.toString();

    // A juce::Identifier must not be built from an empty string, so an empty mode name ends the
    // call before one is made.
    if (name.isEmpty())
        return;

    // Alpha outside 0..1 would wrap the blended bytes.
    drawActionHandler.beginBlendLayer(juce::Identifier(name), juce::jlimit(0.0f, 1.0f, plain(alpha)));
}

// Measures with the font last given to setFont or setFontWithSpacing, spacing included. It records
// nothing and answers at once, so a script can use the width to place its next step.
float GraphicsObject::getStringWidth(const juce::var& text) const
{
    return currentFont.getStringWidthFloat(text.toString());
}
} // namespace mivo::ScriptingObjects
