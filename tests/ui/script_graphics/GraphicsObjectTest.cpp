/*
 * Runs short scripts against a graphics object and checks them on two levels: the list of draw
 * actions they record, written out as text, and the pixels those actions give when replayed into
 * an image. `GraphicsRig` supplies the engine, the parent panel and two paths; its `run` executes
 * a script and flushes the recording, which `published` and `render` then read. The `describe`
 * functions turn nested layers and their post actions into one comparable line. The checks with
 * huge areas run in a child process under a memory limit and report through its exit code.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/ScriptedPostDrawActions.h"
#include "scripting/interpreter/data/RootData.h"
#include "toolkit/graphics/ImageEffects.h"
#include "tests/common/HostileChild.h"
#include "ui/DrawActionTestHelpers.h"

#include <map>
#include <set>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::PathObject;
namespace SDA = mivo::ScriptedDrawActions;
namespace Post = mivo::ScriptedPostDrawActions;

namespace
{
/** A script engine with `g` bound to a graphics object whose parent is a 100 x 50 panel with
    loaded images, and `rect` and `empty` bound to path objects. */
struct GraphicsRig : ScriptingObjects::GraphicsParent
{
    // The graphics object gets this rig as its parent and asks it for images and sizes, so the rig
    // has to stay where it was built. The engine is the last member but already exists when this
    // body runs.
    GraphicsRig()
    {
        g = new GraphicsObject(nullptr, this);
        engine.registerApiClass(g.get());
        engine.setRootProperty("g", juce::var(g.get()));

        rect = new PathObject(nullptr);
        // These bounds, 10 10 20 20, come back in the expected texts wherever a script passes
        // `false` instead of an area to stretch the path into.
        rect->path.addRectangle(10.0f, 10.0f, 20.0f, 20.0f);
        engine.setRootProperty("rect", juce::var(rect.get()));

        empty = new PathObject(nullptr);
        engine.setRootProperty("empty", juce::var(empty.get()));
    }

    // Answers yes even with an empty map, so a missing image is a matter of its name and not of a
    // panel without images.
    bool hasLoadedImages() const override { return true; }

    // An unknown name gives a null image, which leads to the placeholder drawing and the error
    // that names the image.
    juce::Image getLoadedImage(const juce::String& name) const override
    {
        const auto it = images.find(name);
        return it != images.end() ? it->second : juce::Image();
    }

    // Noise without an area of its own covers this size, which is where the 0 0 100 50 in the
    // expected texts comes from.
    juce::Point<int> getPaintedSize() const override { return size; }

    /** Runs the code as a paint routine would and publishes what it recorded. */
    juce::Result run(const juce::String& code)
    {
        // The flush comes after the script and also when the script failed. Without it the replay
        // would not see this run's actions.
        const auto r = engine.execute(code, true, "onInit");
        g->getDrawHandler().flush();
        return r;
    }

    // Script variables declared with `var` at the top level end up as properties of the root
    // object.
    juce::var get(const char* name) const { return engine.getRootObject()->getProperty(name); }

    // The default size equals the painted size the rig reports, so coordinates in a script and
    // pixels in the image agree one to one.
    juce::Image render(int w = 100, int h = 50) { return renderHandler(g->getDrawHandler(), w, h); }

    std::map<juce::String, juce::Image> images;
    juce::Point<int> size { 100, 50 };
    GraphicsObject::Ptr g;
    PathObject::Ptr rect, empty;
    // Members are destroyed in reverse order, so the engine goes first and drops its references to
    // the graphics and path objects while the images and the size still exist.
    MivoJavascriptEngine engine;
};

// Gives a number at most three decimals and no trailing zeros, so that the expected texts stay
// short and rounding noise in a float does not show.
juce::String num(double v)
{
    auto s = juce::String(v, 3);

    // The loop stops once the point is gone, which protects the zeros of whole numbers: 10.000
    // shrinks to "10." and then to "10", and 2.500 to "2.5".
    while (s.containsChar('.') && (s.endsWithChar('0') || s.endsWithChar('.')))
        s = s.dropLastCharacters(1);

    // A tiny negative value such as -0.0002 is printed as -0.000 and stripped to "-0". It has to
    // compare equal to a plain zero.
    return s == "-0" ? "0" : s;
}

// The order is x, y, width, height, as in the arrays the scripts pass.
juce::String rect(juce::Rectangle<float> r)
{
    return num(r.getX()) + " " + num(r.getY()) + " " + num(r.getWidth()) + " " + num(r.getHeight());
}

// Tries one post action type after the other. The text begins with the class name, letter by
// letter, so the tables must spell it the same way. A type without a branch here, like a null
// pointer, ends as "post?" and so shows up as a mismatch instead of passing unseen.
juce::String describePost(DrawActions::PostActionBase* p)
{
    if (auto* b = dynamic_cast<Post::guassianBlur*>(p))
        return "guassianBlur " + juce::String(b->radius);
    if (auto* b = dynamic_cast<Post::boxBlur*>(p))
        return "boxBlur " + juce::String(b->radius);
    if (dynamic_cast<Post::desaturate*>(p) != nullptr)
        return "desaturate";
    if (dynamic_cast<Post::applySepia*>(p) != nullptr)
        return "applySepia";
    // The bounds are those of the stored path: a mask from `rect` with the area [0, 0, 10, 10]
    // reads 0 0 10 10, which proves that the path was scaled into the area.
    if (auto* m = dynamic_cast<Post::applyMask*>(p))
        return "applyMask " + rect(m->path.getBounds()) + " " + juce::String((int) m->invert);
    if (auto* h = dynamic_cast<Post::applyHSL*>(p))
        return "applyHSL " + num(h->hue) + " " + num(h->saturation) + " " + num(h->lightness);
    if (auto* gm = dynamic_cast<Post::applyGamma*>(p))
        return "applyGamma " + num(gm->gamma);
    if (auto* s = dynamic_cast<Post::applySharpness*>(p))
        return "applySharpness " + juce::String(s->delta);
    if (auto* gm = dynamic_cast<Post::applyGradientMap*>(p))
        return "applyGradientMap " + gm->darkColour.toString() + " " + gm->brightColour.toString();
    if (auto* v = dynamic_cast<Post::applyVignette*>(p))
        return "applyVignette " + num(v->amount) + " " + num(v->radius) + " " + num(v->falloff);
    return "post?";
}

// Declared ahead because the two overloads call each other: a layer describes its children as a
// list, and the list describes each action in turn.
juce::String describe(const DrawActions::ActionBase::List& list);

// Writes one action as its name and its stored values. The branches are exclusive, and the first
// cast that succeeds decides. A new action type needs its own branch, or it is reported as
// "action?".
juce::String describe(DrawActions::ActionBase* a)
{
    // Asked before the plain layer, so that a blending layer keeps its mode and alpha in the text
    // even if it can be cast to both.
    if (auto* b = dynamic_cast<DrawActions::BlendingLayer*>(a))
    {
        juce::String s = "blend " + ImageEffects::getBlendModeNames()[b->getBlendMode()] + " " + num(b->getAlpha());
        // Children stand in braces and post actions in brackets. Both pairs are written even when
        // empty, so "layer{}[]" is a layer with nothing in it.
        s << "{" << describe(b->getActions()) << "}[";

        for (int i = 0; i < b->getNumPostActions(); ++i)
            s << (i > 0 ? ", " : "") << describePost(b->getPostAction(i));

        return s + "]";
    }
    if (auto* l = dynamic_cast<DrawActions::ActionLayer*>(a))
    {
        // The word "parent" marks a layer opened with `beginLayer(true)`.
        juce::String s = juce::String("layer") + (l->wantsToDrawOnParent() ? " parent" : "");
        s << "{" << describe(l->getActions()) << "}[";

        for (int i = 0; i < l->getNumPostActions(); ++i)
            s << (i > 0 ? ", " : "") << describePost(l->getPostAction(i));

        return s + "]";
    }
    if (auto* c = dynamic_cast<SDA::fillAll*>(a))
        return "fillAll " + c->colour.toString();
    if (auto* c = dynamic_cast<SDA::setColour*>(a))
        return "setColour " + c->colour.toString();
    if (auto* o = dynamic_cast<SDA::setOpacity*>(a))
        return "setOpacity " + num(o->alpha);
    if (auto* r = dynamic_cast<SDA::fillRect*>(a))
        return "fillRect " + rect(r->area);
    if (auto* r = dynamic_cast<SDA::drawRect*>(a))
        return "drawRect " + rect(r->area) + " " + num(r->borderSize);
    if (auto* r = dynamic_cast<SDA::fillEllipse*>(a))
        return "fillEllipse " + rect(r->area);
    if (auto* r = dynamic_cast<SDA::drawEllipse*>(a))
        return "drawEllipse " + rect(r->area) + " " + num(r->lineThickness);
    if (auto* r = dynamic_cast<SDA::fillRoundedRect*>(a))
    {
        // Four digits stand for top left, top right, bottom left and bottom right, in this order.
        // The script array [true, false, false, true] therefore reads 1001, and the shorter [true]
        // reads 1000 because missing entries count as not rounded.
        const auto& k = r->corners;
        return "fillRoundedRect " + rect(r->area) + " " + num(r->cornerSize) + " "
             + (k.allRounded ? juce::String("all")
                             : juce::String((int) k.topLeft) + juce::String((int) k.topRight) + juce::String((int) k.bottomLeft)
                                   + juce::String((int) k.bottomRight));
    }
    if (auto* r = dynamic_cast<SDA::drawRoundedRectangle*>(a))
        return "drawRoundedRectangle " + rect(r->area) + " " + num(r->cornerSize) + " " + num(r->borderSize);
    if (auto* l = dynamic_cast<SDA::drawLine*>(a))
        return "drawLine " + num(l->startX) + " " + num(l->startY) + " " + num(l->endX) + " " + num(l->endY) + " "
             + num(l->lineThickness);
    // The row is an integer and the two ends are floats, so 5.7 as row is recorded as 5.
    if (auto* l = dynamic_cast<SDA::drawHorizontalLine*>(a))
        return "drawHorizontalLine " + juce::String(l->y) + " " + num(l->left) + " " + num(l->right);
    if (auto* l = dynamic_cast<SDA::drawVerticalLine*>(a))
        return "drawVerticalLine " + juce::String(l->x) + " " + num(l->top) + " " + num(l->bottom);
    // Only height and spacing are written. The typeface is left out of the comparison.
    if (auto* f = dynamic_cast<SDA::setFont*>(a))
        return "setFont " + num(f->font.getHeight()) + " " + num(f->font.getExtraKerningFactor());
    if (auto* t = dynamic_cast<SDA::drawText*>(a))
        return "drawText " + t->text + " " + rect(t->area) + " " + juce::String(t->justification);
    // The area is kept as the script passed it and is printed as JSON on one line. An array of two
    // numbers thus stays "[1, 2]" here, where other actions turn it into an empty rectangle.
    if (auto* t = dynamic_cast<SDA::drawFittedText*>(a))
        return "drawFittedText " + t->text + " " + juce::JSON::toString(t->area, true) + " "
             + juce::String(t->justification) + " " + juce::String(t->maxLines) + " " + num(t->minimumHorizontalScale);
    if (auto* t = dynamic_cast<SDA::drawMultiLineText*>(a))
        return "drawMultiLineText " + t->text + " " + juce::String(t->startX) + " " + juce::String(t->baselineY) + " "
             + juce::String(t->maxLineWidth) + " " + juce::String(t->justification) + " " + num(t->leading);
    if (auto* t = dynamic_cast<SDA::addTransform*>(a))
    {
        // The matrix is written row by row, with the offset as the third number of each row. "-1 0
        // 200 0 1 0" therefore maps x to 200 - x and leaves y as it is.
        const auto& m = t->transform;
        return "addTransform " + num(m.mat00) + " " + num(m.mat01) + " " + num(m.mat02) + " " + num(m.mat10) + " "
             + num(m.mat11) + " " + num(m.mat12);
    }
    // Paths are compared by their bounds alone, so a triangle and a rectangle of the same extent
    // give the same text.
    if (auto* p = dynamic_cast<SDA::fillPath*>(a))
        return "fillPath " + rect(p->path.getBounds());
    if (auto* p = dynamic_cast<SDA::drawPath*>(a))
        return "drawPath " + rect(p->path.getBounds()) + " " + num(p->strokeType.getStrokeThickness());
    if (auto* s = dynamic_cast<SDA::drawDropShadow*>(a))
        return "drawDropShadow " + rect(s->area.toFloat()) + " " + s->shadow.colour.toString() + " "
             + juce::String(s->shadow.radius);
    // The area and the path's bounds are written separately because the script's offset moves only
    // the area: [10, 10, 20, 20] with offset [2, 3] gives 12 13 20 20, while the path stays at 10
    // 10 20 20.
    if (auto* s = dynamic_cast<SDA::drawDropShadowFromPath*>(a))
        return "drawDropShadowFromPath " + rect(s->area) + " " + rect(s->path.getBounds()) + " "
             + s->colour.toString() + " " + juce::String(s->radius);
    if (auto* s = dynamic_cast<SDA::addDropShadowFromAlpha*>(a))
        return "addDropShadowFromAlpha " + s->shadow.colour.toString() + " " + juce::String(s->shadow.radius);
    if (auto* i = dynamic_cast<SDA::drawImage*>(a))
        return "drawImage " + rect(i->area) + " " + num(i->sourceScale) + " " + juce::String(i->yOffset);
    if (dynamic_cast<SDA::setGradientFill*>(a) != nullptr)
    {
        const auto& gr = dynamic_cast<SDA::setGradientFill*>(a)->gradient;
        juce::String s = juce::String("setGradientFill ") + (gr.isRadial ? "radial" : "linear") + " "
                       + num(gr.point1.x) + " " + num(gr.point1.y) + " " + num(gr.point2.x) + " " + num(gr.point2.y);

        // Colours are written as colour@position in the order the gradient keeps them. A stop at
        // 0.5 that the script lists last therefore appears between the two end colours.
        for (int i = 0; i < gr.getNumColours(); ++i)
            s << " " << gr.getColour(i).toString() << "@" << num(gr.getColourPosition(i));

        return s;
    }
    if (auto* n = dynamic_cast<Post::addNoise*>(a))
        return "addNoise " + num(n->alpha) + " " + num(n->noiseScale) + " " + rect(n->area.toFloat()) + " "
             + juce::String((int) n->monochrome);
    return "action?";
}

// An empty list gives an empty string, which is how the tables say that a script recorded nothing.
juce::String describe(const DrawActions::ActionBase::List& list)
{
    juce::StringArray parts;

    for (auto* a : list)
        parts.add(describe(a));

    return parts.joinIntoString("; ");
}

/** What the last flush published. */
juce::String published(DrawActions::Handler& handler)
{
    // The iterator yields the top-level actions and ends with null; the content of layers is
    // reached through `describe`.
    DrawActions::Handler::Iterator it(&handler);
    juce::StringArray parts;

    while (auto* a = it.getNextAction())
        parts.add(describe(a));

    return parts.joinIntoString("; ");
}

const juce::Colour opaqueBlack(0xff000000);
const juce::Colour opaqueRed(0xffff0000);
} // namespace

TEST(GraphicsObject, RegistersTheFortySevenFunctionsWithTheirArgumentCounts)
{
    // The order of the rows matters, because the slots are checked against it. Add a function
    // where its registration stands, not at the end of the table.
    const std::pair<const char*, int> functions[] = {
        { "fillAll", 1 }, { "setColour", 1 }, { "setOpacity", 1 }, { "drawRect", 2 }, { "fillRect", 1 },
        { "drawRoundedRectangle", 3 }, { "fillRoundedRectangle", 2 }, { "drawLine", 5 }, { "drawHorizontalLine", 3 },
        { "drawVerticalLine", 3 }, { "setFont", 2 }, { "setFontWithSpacing", 3 }, { "drawText", 2 },
        { "drawAlignedText", 3 }, { "drawFittedText", 5 }, { "drawMultiLineText", 5 }, { "drawMarkdownText", 1 },
        { "drawSVG", 3 }, { "setGradientFill", 1 }, { "drawEllipse", 2 }, { "fillEllipse", 1 }, { "drawImage", 4 },
        { "drawDropShadow", 3 }, { "drawDropShadowFromPath", 5 }, { "addDropShadowFromAlpha", 2 },
        { "drawTriangle", 3 }, { "fillTriangle", 2 }, { "fillPath", 2 }, { "drawPath", 3 }, { "rotate", 2 },
        { "beginLayer", 1 }, { "gaussianBlur", 1 }, { "boxBlur", 1 }, { "desaturate", 0 }, { "addNoise", 1 },
        { "applyMask", 3 }, { "flip", 2 }, { "applyHSL", 3 }, { "applyGamma", 1 }, { "applyGradientMap", 2 },
        { "applySharpness", 1 }, { "applySepia", 0 }, { "applyVignette", 3 }, { "applyShader", 2 },
        { "endLayer", 0 }, { "beginBlendLayer", 2 }, { "getStringWidth", 1 },
    };

    // Names and slots can be looked up without a processor or a parent, as nothing is drawn.
    GraphicsObject g(nullptr, nullptr);
    EXPECT_EQ(g.getObjectName().toString(), "Graphics");
    EXPECT_EQ(g.getNumConstants(), 0);

    // Within the table of one argument count the slots follow the registration order.
    std::map<int, int> lastSlot;

    for (const auto& [name, numArgs] : functions)
    {
        int index = -1, args = -1;
        g.findFunction(name, index, args);
        EXPECT_EQ(args, numArgs) << name;

        // The slots count separately for each number of arguments. `fillAll`, `setColour`,
        // `setOpacity` and `fillRect` take one argument and get 0, 1, 2 and 3, while `drawRect`
        // with its two arguments starts again at 0. The -1 for a count not met before makes 0 the
        // first expected slot.
        const auto previous = lastSlot.count(numArgs) ? lastSlot[numArgs] : -1;
        EXPECT_EQ(index, previous + 1) << name;
        lastSlot[numArgs] = index;
    }

    // An unknown name is recognised by an index of -1.
    int index = -1, args = -1;
    g.findFunction("drawSomething", index, args);
    EXPECT_EQ(index, -1);
}

// A post action goes to the innermost open layer. After two `beginLayer` calls and one `endLayer`,
// `applySepia` lands on the outer layer. Outside a layer it records nothing and reports an error,
// and the script goes on. One `endLayer` too many does no harm. A blend mode name has to match in
// case as well: "multiply" opens no layer, so the fill behind it is recorded at the top level.
TEST(GraphicsObject, ScriptCallsRecordTheirActions)
{
    struct Case
    {
        const char* code;
        // An empty text means that the calls recorded no action at all, which is the expected
        // answer to most unusable arguments.
        const char* expected;
        // Null stands for no error. Several messages are joined with a bar in the order they were
        // reported.
        const char* error = nullptr;
    };

    // The arguments of `drawLine` are x1, x2, y1, y2, so (0, 10, 0, 20, 1) is recorded as 0 0 to
    // 10 20. Where an integer is stored, fractions are cut off: 5.7 becomes 5 and a radius of 4.9
    // becomes 4. Blur radii end at 0 and 100, so 250 gives 100 and -3 gives 0. The noise scale
    // stays between 1 and 2, and alpha stops at 1. NaN becomes 0, and 1e20 becomes 1073741824,
    // which is 2 to the power of 30.
    const Case cases[] = {
        { "g.fillAll(0xFF000000); g.setColour(\"0xFFFF0000\"); g.setOpacity(2.5);",
          "fillAll ff000000; setColour ffff0000; setOpacity 2.5" },
        { "g.drawLine(0, 10, 0, 20, 1);", "drawLine 0 0 10 20 1" },
        { "g.drawHorizontalLine(5.7, 10, 40); g.drawVerticalLine(3, 40, 10);",
          "drawHorizontalLine 5 10 40; drawVerticalLine 3 40 10" },
        { "var nan = Math.sqrt(-1); g.drawRect([10, 10, 20, 20], nan); g.fillRect([nan, 10, 20, 20]);",
          "drawRect 10 10 20 20 0; fillRect 0 10 20 20" },
        { "g.fillRect([1, 2]); g.fillEllipse(\"x\"); g.drawEllipse([1, 2, 3, 4], 2);",
          "fillRect 0 0 0 0; fillEllipse 0 0 0 0; drawEllipse 1 2 3 4 2" },
        { "g.fillRoundedRectangle([0, 0, 10, 10], 5);", "fillRoundedRect 0 0 10 10 5 all" },
        { "g.fillRoundedRectangle([0, 0, 10, 10], {\"CornerSize\": 5, \"Rounded\": [false, false, false, false]});",
          "fillRoundedRect 0 0 10 10 5 0000" },
        { "g.fillRoundedRectangle([0, 0, 10, 10], {\"CornerSize\": 5, \"Rounded\": [true, false, false, true]});",
          "fillRoundedRect 0 0 10 10 5 1001" },
        { "g.fillRoundedRectangle([0, 0, 10, 10], {\"CornerSize\": 5, \"Rounded\": [true]});",
          "fillRoundedRect 0 0 10 10 5 1000" },
        { "g.fillRoundedRectangle([0, 0, 10, 10], {\"CornerSize\": 3});", "fillRoundedRect 0 0 10 10 3 all" },
        { "g.drawRoundedRectangle([0, 0, 10, 10], 4, Math.sqrt(-1));", "drawRoundedRectangle 0 0 10 10 4 0" },
        { "g.setGradientFill([0xff000000, 0, 0, 0xffffffff, 0, 100]);",
          "setGradientFill linear 0 0 0 100 ff000000@0 ffffffff@1" },
        { "g.setGradientFill([0xff000000, 0, 0, 0xffffffff, 10, 0, true, 0xffff0000, 0.5, 0xff00ff00]);",
          "setGradientFill radial 0 0 10 0 ff000000@0 ffff0000@0.5 ffffffff@1" },
        { "g.setGradientFill([0xff000000, 0, 0, 0xffffffff, 0]);", "" },
        { "g.setGradientFill(5);", "", "Gradient Data is not sufficient" },
        { "g.drawText(\"a\", [0, 0, 10, 10]); g.drawAlignedText(\"b\", [1, 2, 3, 4], \"left\");",
          "drawText a 0 0 10 10 36; drawText b 1 2 3 4 1" },
        { "g.drawFittedText(\"t\", [1, 2], \"topLeft\", 2.9, 0.5);", "drawFittedText t [1, 2] 9 2 0.5" },
        { "g.drawMultiLineText(\"m\", [7.5, 20], 100, \"right\", 2);", "drawMultiLineText m 7 20 100 2 2" },
        { "g.drawMultiLineText(\"m\", [7], 100, \"left\", 0);", "drawMultiLineText m 7 0 100 1 0" },
        { "g.drawMultiLineText(\"m\", 5, 100, \"left\", 0);", "" },
        { "g.setFont(\"Arial\", 20); g.setFontWithSpacing(\"Arial\", 10, 0.25);", "setFont 20 0; setFont 10 0.25" },
        { "g.rotate(0, [50, 50]);", "addTransform 1 0 0 0 1 0" },
        { "g.flip(true, [10, 10, 200, 100]); g.flip(false, [10, 10, 200, 100]);",
          "addTransform -1 0 200 0 1 0; addTransform 1 0 0 0 -1 100" },
        { "g.drawDropShadow([1.5, 2, 30, 40], 0xff00ff00, 4.9);", "drawDropShadow 1 2 30 40 ff00ff00 4" },
        { "g.addDropShadowFromAlpha(0x80000000, 6);", "addDropShadowFromAlpha 80000000 6" },
        { "g.drawDropShadowFromPath(rect, [10, 10, 20, 20], 0xff000000, 5, [2, 3]);",
          "drawDropShadowFromPath 12 13 20 20 10 10 20 20 ff000000 5" },
        { "g.drawDropShadowFromPath(5, [10, 10, 20, 20], 0xff000000, 5, [2, 3]);", "" },
        { "g.fillTriangle([0, 0, 10, 20], 0); g.drawTriangle([5, 5, 10, 10], 1.0, 2);",
          "fillPath 0 0 10 20; drawPath 5 5 10 10 2" },
        { "g.fillPath(rect, [0, 0, 50, 50]); g.fillPath(rect, false);", "fillPath 0 0 50 50; fillPath 10 10 20 20" },
        { "g.fillPath(5, [0, 0, 10, 10]); g.fillPath({}, [0, 0, 10, 10]); g.fillPath(empty, [0, 0, 10, 10]);", "" },
        { "g.drawPath(rect, [0, 0, 40, 40], 3); g.drawPath(rect, false, {\"Thickness\": 2, \"JointStyle\": \"curved\"});",
          "drawPath 0 0 40 40 3; drawPath 10 10 20 20 2" },
        { "g.drawPath(rect, [0, 0, 0, 40], 3); g.drawPath(\"x\", [0, 0, 1, 1], 1);", "" },
        { "g.drawImage(\"missing.png\", [0, 0, 50, 50], 0, 0);",
          "setColour ff808080; fillRect 0 0 50 50; setColour ff000000; drawRect 0 0 50 50 1; setFont 14 0; "
          "drawText XXX 0 0 50 50 36",
          "Image missing.png not found" },
        { "g.drawImage(\"strip\", [0, 0, 50, 20], 0, 20.5);", "drawImage 0 0 50 20 2 20" },
        { "g.drawImage(\"strip\", [0, 0, 0, 20], 0, 0);", "" },
        { "g.drawSVG(5, [0, 0, 10, 10], 1.0);", "", "not a SVG object" },
        { "g.drawMarkdownText(5);", "", "not a markdown renderer" },
        { "g.gaussianBlur(10);", "", "You need to create a layer for gaussian blur" },
        { "g.applySepia();", "", "You need to create a layer for applySepia" },
        { "g.beginLayer(false); g.gaussianBlur(250); g.endLayer(); g.beginLayer(true); g.boxBlur(-3);",
          "layer{}[guassianBlur 100]; layer parent{}[boxBlur 0]" },
        { "g.desaturate(); g.beginLayer(false); g.desaturate(); g.endLayer(); g.desaturate();", "layer{}[desaturate]",
          "You need to create a layer for desaturating|You need to create a layer for desaturating" },
        { "g.beginLayer(false); g.beginLayer(false); g.endLayer(); g.applySepia(); g.endLayer(); g.endLayer();",
          "layer{layer{}[]}[applySepia]" },
        { "g.beginLayer(false); g.applyHSL(0.5, Math.sqrt(-1), 2); g.applyGamma(1.5); g.applySharpness(3.7); "
          "g.applyGradientMap(0xff000000, 0xffffffff); g.applyVignette(1, 2, 3);",
          "layer{}[applyHSL 0.5 0 2, applyGamma 1.5, applySharpness 3, applyGradientMap ff000000 ffffffff, "
          "applyVignette 1 2 3]" },
        { "g.beginBlendLayer(\"multiply\", 1.0); g.fillAll(0xff000000);", "fillAll ff000000" },
        { "g.beginBlendLayer(\"Multiply\", 0.5); g.beginLayer(false); g.gaussianBlur(150);",
          "blend Multiply 0.5{layer{}[guassianBlur 100]}[]" },
        { "g.beginBlendLayer(\"Screen\", 1.5); g.endLayer(); g.beginBlendLayer(\"\", 1.0);", "blend Screen 1{}[]" },
        { "g.beginLayer(false); g.applyMask(rect, [0, 0, 10, 10], true); g.applyMask(empty, [0, 0, 10, 10], false);",
          "layer{}[applyMask 0 0 10 10 1]" },
        { "g.beginLayer(false); g.applyMask(5, [0, 0, 10, 10], true);", "layer{}[]", "No valid path object supplied" },
        // Non-finite and huge numbers become defined integers before they are stored.
        { "var nan = Math.sqrt(-1); g.drawHorizontalLine(nan, 10, 40); g.drawMultiLineText(\"m\", [nan, 1e20], nan, \"left\", nan);"
          "g.beginLayer(false); g.gaussianBlur(nan); g.applySharpness(-1e300); g.applyGamma(nan);",
          "drawHorizontalLine 0 10 40; drawMultiLineText m 0 1073741824 0 1 0; "
          "layer{}[guassianBlur 0, applySharpness -1073741824, applyGamma 0]" },
        { "g.addNoise(1);", "" },
        { "g.addNoise(1.0);", "addNoise 1 1 0 0 100 50 0" },
        { "g.addNoise({\"alpha\": 2.0, \"scaleFactor\": 5});", "addNoise 1 2 0 0 100 50 0" },
        { "g.addNoise({\"alpha\": 0.5, \"scaleFactor\": -1, \"monochromatic\": true, \"area\": [1, 2, 30, 40]});",
          "addNoise 0.5 1 1 2 30 40 1" },
        { "g.addNoise({\"alpha\": 0.5, \"area\": [0, 0, 0, 10]});", "", "Invalid area for noise map" },
        { "r = g.applyShader(5, [0, 0, 10, 10]);", "" },
        { "r = [g.getStringWidth(\"\"), g.getStringWidth(\"abc\") > 0];", "" },
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each row keeps fonts, open layers and script variables of one case out
        // of the next.
        GraphicsRig rig;
        // Only the size matters here, so the image stays blank. It is 100 pixels wide; drawn into
        // an area 50 wide it gives the source scale 100 / 50 = 2 seen in the expected text.
        rig.images["strip"] = juce::Image(juce::Image::ARGB, 100, 40, true);

        // Has to exist before the script runs, since it gathers the messages reported while it is
        // alive.
        ScopedScriptErrorCollector errors;
        // The prefix declares `r`, to which the last rows assign their results.
        const auto result = rig.run(juce::String("var r; ") + c.code);

        // Required of the rows with an expected error too: a wrong argument is reported but does
        // not abort the script. A failure here ends the whole table, while the comparisons below
        // let the remaining rows run.
        ASSERT_TRUE(result.wasOk()) << c.code << ": " << result.getErrorMessage();
        EXPECT_EQ(published(rig.g->getDrawHandler()), juce::String(c.expected)) << c.code;
        EXPECT_EQ(errors.messages.joinIntoString("|"), juce::String(c.error != nullptr ? c.error : "")) << c.code;
    }
}

/** The rig's recording replayed into a w x h image whose graphics clip to the area. */
static juce::Image renderClipped(GraphicsRig& rig, int w, int h, juce::Rectangle<int> clip)
{
    // The component is not shown anywhere; it only gives the render target a size.
    juce::Component component;
    component.setBounds(0, 0, w, h);
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    // The clip is set before the replay, as in a repaint of a part of the view. Pixels outside it
    // keep the transparent black of the cleared image.
    g.reduceClipRegion(clip);
    DrawActions::Handler::Iterator(&rig.g->getDrawHandler()).render(g, DrawActions::ComponentRenderTarget(component));
    return image;
}

/** 0 when noise over areas of ten billion pixels draws within the child's memory, the same in
    a partial repaint, and is reported. */
static int paintNoiseOverHugeAreas()
{
    // 768 MiB is far below what the area would need as one image: 100000 x 100000 pixels of four
    // bytes are 40 GB. The limit is set before anything is drawn, and this function belongs in a
    // child process because the limit stays in force.
    limitHostileChild(size_t(768) << 20, 60);

    for (const char* scale : { "1", "2" })
    {
        GraphicsRig rig;
        // The area runs from -2000 to 98000 on both axes, so this view lies wholly inside it.
        rig.size = { 300, 200 };
        ScopedScriptErrorCollector errors;
        const auto code = juce::String("g.fillAll(0xFFFFFFFF); g.addNoise({\"alpha\": 0.5, \"scaleFactor\": ") + scale
                          + ", \"area\": [-2000, -2000, 100000, 100000]});";

        // Code 1 stands for a failed script or a missing report. The report does not make the run
        // fail: the noise is still drawn, from a smaller map.
        if (!rig.run(code).wasOk() || !errors.messages.joinIntoString("|").contains("addNoise(): a noise image is at most"))
            return 1;

        const auto full = rig.render(300, 200);
        // The map repeats from x and y 48 on: the clip takes both sides of that edge.
        const auto part = renderClipped(rig, 300, 200, { 20, 20, 60, 50 });
        std::set<juce::uint32> shades;

        // Compares only the clipped part, x 20 to 79 and y 20 to 69, since the partial image is
        // transparent elsewhere. The edge at 48 follows from the area's corner: -2000 + 2048 = 48.
        for (int y = 20; y < 70; ++y)
        {
            for (int x = 20; x < 80; ++x)
            {
                // JUCE's renderer rounds a little differently under another clip.
                const auto a = full.getPixelAt(x, y), b = part.getPixelAt(x, y);

                // The channels are promoted to int before the subtraction, so a negative
                // difference does not wrap around. Code 2 means that the full and the partial
                // repaint disagree, as they would if the noise depended on the clip.
                if (std::abs(a.getRed() - b.getRed()) > 2 || std::abs(a.getGreen() - b.getGreen()) > 2
                    || std::abs(a.getBlue() - b.getBlue()) > 2)
                    return 2;

                // Collected from the full image over 60 x 50 = 3000 pixels, of which the check
                // below wants at least 50 different colours.
                shades.insert(full.getPixelAt(x, y).getARGB());
            }
        }

        // Noise, not a flat colour; and no map larger than the bound was made.
        if (shades.size() < 50)
            return 3;
    }

    return 0;
}

TEST(GraphicsObjectDeathTest, NoiseOverHugeAreasRepeatsABoundedMap)
{
    // The statement runs in a child process, so neither the memory limit nor a crash reaches the
    // other tests. `_Exit` hands the function's result over as the exit status and skips static
    // destructors and exit handlers, which would otherwise run under that limit.
    EXPECT_EXIT(std::_Exit(paintNoiseOverHugeAreas()), ::testing::ExitedWithCode(0), "");
}

/** 0 when shadows of areas far larger than the view draw within the child's memory, the same
    in a partial repaint, and as a shadow inside the view. */
static int paintShadowsOfHugeAreas()
{
    // An image of 16000 x 16000 pixels with four bytes each takes 1,024,000,000 bytes, more than
    // these 768 MiB. A shadow drawn through one image of the whole area would fail here.
    limitHostileChild(size_t(768) << 20, 60);

    // 16,000 pixels square was one image of a gigabyte; the view shows a part of both.
    for (const char* area : { "[-100, -100, 16000, 16000]", "[-15000, -15000, 16000, 16000]" })
    {
        GraphicsRig rig;
        rig.size = { 300, 200 };
        // The path is stretched over the area. The first area reaches from -100 to 15900 and the
        // second from -15000 to 1000, so both cover the view of 300 x 200. The nearest edge is 200
        // pixels or more from the point (150, 100), far beyond the radius of 20, and the shadow is
        // expected to be full black there.
        const auto code = juce::String("g.fillAll(0xFFFFFFFF); g.drawDropShadowFromPath(rect, ") + area + ", 0xFF000000, 20, [0, 0]);";

        if (!rig.run(code).wasOk())
            return 1;

        const auto full = rig.render(300, 200);
        const auto part = renderClipped(rig, 300, 200, { 100, 60, 80, 60 });

        // Covers exactly the clip, x 100 to 179 and y 60 to 119.
        for (int y = 60; y < 120; ++y)
        {
            for (int x = 100; x < 180; ++x)
            {
                const auto a = full.getPixelAt(x, y), b = part.getPixelAt(x, y);

                // Black over white gives greys, in which the three colour channels are equal, so
                // red stands for all of them.
                if (std::abs(a.getRed() - b.getRed()) > 2 || std::abs(a.getAlpha() - b.getAlpha()) > 2)
                    return 2;
            }
        }

        // The path fills the whole area: the view lies deep inside the shadow.
        if (full.getPixelAt(150, 100).getBrightness() > 0.1f)
            return 3;
    }

    return 0;
}

TEST(GraphicsObjectDeathTest, ShadowsOfHugeAreasDrawOnlyWhatTheViewShows)
{
    EXPECT_EXIT(std::_Exit(paintShadowsOfHugeAreas()), ::testing::ExitedWithCode(0), "");
}

TEST(GraphicsObject, ResultsOfTheQueries)
{
    GraphicsRig rig;
    // The widths are asked for while the script records, before anything is rendered. The font set
    // by `setFont` therefore has to take effect at once and not only when its action is replayed.
    ASSERT_TRUE(rig.run("var r = [g.applyShader(5, [0, 0, 10, 10]), g.getStringWidth(\"\")];"
                        "g.setFont(\"Arial\", 10); var small = g.getStringWidth(\"Hello\");"
                        "g.setFont(\"Arial\", 30); var large = g.getStringWidth(\"Hello\");")
                    .wasOk());

    // A shader argument that is none gives false. The 0.0 shows that the width of an empty text is
    // a floating point number and not the integer 0.
    EXPECT_EQ(juce::JSON::toString(rig.get("r"), true), "[false, 0.0]");
    EXPECT_GT((double) rig.get("small"), 0.0);
    EXPECT_GT((double) rig.get("large"), (double) rig.get("small"));
    // The object still holds the last font set, the one of height 30, so it must measure the same
    // text alike.
    EXPECT_FLOAT_EQ((float) (double) rig.get("large"), rig.g->getCurrentFont().getStringWidthFloat("Hello"));
}

// Checks what the recorded actions look like once they are drawn, which the texts above cannot
// show: which pixels an edge includes, which way a transform turns, and which part of an image is
// taken.
TEST(GraphicsObject, ReplayedPixels)
{
    const juce::Colour green(0xff00ff00), grey(0xff808080), blue(0xff0000ff);

    // One pixel and the exact colour it must have. The points avoid blurred and smoothed edges,
    // where the value would depend on the renderer's rounding.
    struct Probe
    {
        int x, y;
        juce::Colour colour;
    };

    struct Case
    {
        const char* code;
        std::vector<Probe> probes;
    };

    // Ends are exclusive: a line from 10 to 40 fills 10 to 39, and one from 40 to 10 fills
    // nothing. A thickness of 2 around y 20 covers the rows 19 and 20. Turning by pi around (50,
    // 25) moves the corner square to x 90 to 100 and y 40 to 50, hence the probe at (95, 45).
    // Multiplying 0x80 by 0x80 gives 128 * 128 / 255 = 64, which is 0x40. A gradient given too few
    // values leaves the red colour in place.
    const Case cases[] = {
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.drawHorizontalLine(5, 10, 40);",
          { { 10, 5, opaqueRed }, { 39, 5, opaqueRed }, { 40, 5, opaqueBlack }, { 9, 5, opaqueBlack },
            { 20, 4, opaqueBlack }, { 20, 6, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.drawHorizontalLine(5, 40, 10);",
          { { 20, 5, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.drawVerticalLine(20, 10, 30);",
          { { 20, 10, opaqueRed }, { 20, 29, opaqueRed }, { 20, 30, opaqueBlack }, { 21, 20, opaqueBlack } } },
        // x1, x2, y1, y2: a horizontal line at y 20, not one from (10, 90) to (20, 20).
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.drawLine(10, 90, 20, 20, 2);",
          { { 50, 19, opaqueRed }, { 50, 20, opaqueRed }, { 50, 10, opaqueBlack }, { 15, 40, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFF00FF00); g.fillRect([10, 10, 20, 20]);",
          { { 10, 10, green }, { 29, 29, green }, { 30, 30, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.rotate(Math.PI, [50, 25]); g.fillRect([0, 0, 10, 10]);",
          { { 95, 45, opaqueRed }, { 5, 5, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.flip(true, [0, 0, 100, 50]); g.fillRect([0, 0, 10, 10]);",
          { { 95, 5, opaqueRed }, { 5, 5, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.fillRoundedRectangle([10, 10, 20, 20], {\"CornerSize\": 8, \"Rounded\": [false, true, true, false]});",
          { { 10, 10, opaqueRed }, { 29, 29, opaqueRed }, { 29, 10, opaqueBlack }, { 10, 29, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.setGradientFill([0xff000000, 0, 10, 0xffffffff, 0, 20]); g.fillRect([0, 0, 100, 50]);",
          { { 50, 5, opaqueBlack }, { 50, 30, juce::Colours::white } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.setGradientFill([0xff000000, 0, 0]); g.fillRect([0, 0, 100, 50]);",
          { { 50, 30, opaqueRed } } },
        { "g.fillAll(0xFFFFFFFF); g.drawImage(\"missing\", [0, 0, 50, 50], 0, 0);",
          { { 0, 0, opaqueBlack }, { 49, 49, opaqueBlack }, { 3, 3, grey }, { 60, 10, juce::Colours::white } } },
        { "g.fillAll(0xFFFFFFFF); g.drawImage(\"strip\", [0, 0, 50, 10], 0, 20);", { { 25, 5, blue }, { 25, 12, juce::Colours::white } } },
        { "g.fillAll(0xFFFFFFFF); g.drawImage(\"strip\", [0, 0, 50, 10], 0, 0);", { { 25, 5, opaqueRed } } },
        { "g.fillAll(0xFF808080); g.beginBlendLayer(\"Multiply\", 1.0); g.fillAll(0xFF808080); g.endLayer();",
          { { 50, 25, juce::Colour(0xff404040) } } },
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.fillPath(rect, [50, 0, 50, 50]);",
          { { 50, 0, opaqueRed }, { 97, 47, opaqueRed }, { 49, 25, opaqueBlack } } },
        // A rectangle's shadow of radius 0 is the unblurred shadow: the rectangle in its colour.
        { "g.fillAll(0xFF000000); g.drawDropShadow([10, 10, 20, 20], 0xFF00FF00, 0);",
          { { 10, 10, green }, { 29, 29, green }, { 9, 20, opaqueBlack }, { 30, 20, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.drawDropShadow([10, 10, 20, 20], 0xFF00FF00, -4);",
          { { 20, 20, green }, { 8, 20, opaqueBlack }, { 31, 20, opaqueBlack } } },
        { "g.fillAll(0xFF000000); g.drawDropShadow([10, 10, 20, 20], 0xFF00FF00, 4);",
          { { 20, 20, green }, { 60, 20, opaqueBlack } } },
        // A shadow from the alpha of radius 0 draws nothing.
        { "g.setColour(0xFFFF0000); g.fillRect([10, 10, 20, 20]); g.addDropShadowFromAlpha(0xFF0000FF, 0);",
          { { 20, 20, opaqueRed }, { 8, 20, juce::Colour(0x00000000) } } },
        // Short arrays and text areas that are no rectangle draw nothing and do not fail.
        { "g.fillAll(0xFF000000); g.setColour(0xFFFF0000); g.drawFittedText(\"XXXX\", [0, 0], \"left\", 1, 1.0); g.fillRect(5);",
          { { 2, 2, opaqueBlack }, { 50, 25, opaqueBlack } } },
    };

    for (const auto& c : cases)
    {
        GraphicsRig rig;

        // A filmstrip of two 100 x 20 frames: red above blue.
        juce::Image strip(juce::Image::ARGB, 100, 40, true);
        {
            // The inner scope ends the graphics context, and with it the drawing, before the image
            // is handed to the rig.
            juce::Graphics sg(strip);
            sg.setColour(opaqueRed);
            sg.fillRect(0, 0, 100, 20);
            sg.setColour(blue);
            sg.fillRect(0, 20, 100, 20);
        }
        // Drawn 50 pixels wide, the strip is scaled by a half, so an area 10 high shows 20 source
        // rows, exactly one frame. Offset 0 shows the red frame and offset 20 the blue one.
        rig.images["strip"] = strip;

        ASSERT_TRUE(rig.run(c.code).wasOk()) << c.code;
        // Rendered at the default 100 x 50, so the probes use the script's own coordinates.
        const auto image = rig.render();

        for (const auto& p : c.probes)
            EXPECT_EQ(image.getPixelAt(p.x, p.y), p.colour)
                << c.code << " at " << p.x << ", " << p.y << ": " << image.getPixelAt(p.x, p.y).toString();
    }
}

TEST(GraphicsObject, RotatingByZeroChangesNothing)
{
    // The ellipse has smoothed edges, so even a small shift by the transform would change some of
    // its pixels.
    const juce::String body = "g.fillAll(0xFF000000); g.setColour(0xFFFF8000); g.fillEllipse([10, 5, 60, 30]);"
                              "g.drawLine(0, 100, 0, 50, 3);";
    GraphicsRig plainRig, rotatedRig;
    ASSERT_TRUE(plainRig.run(body).wasOk());
    // The rotation stands in front, because a transform affects the drawing calls that follow it.
    ASSERT_TRUE(rotatedRig.run("g.rotate(0, [50, 50]);" + body).wasOk());

    EXPECT_TRUE(sameImages(plainRig.render(), rotatedRig.render()));
}

TEST(GraphicsObject, ABlurredLayerSpreadsItsPixels)
{
    // The layer is left open on purpose: each script closes it itself, and the blur has to come
    // before `endLayer` to belong to it. The square covers x 40 to 59 and y 15 to 34.
    const juce::String layer = "g.fillAll(0xFFFFFFFF); g.beginLayer(false); g.setColour(0xFF000000);"
                               "g.fillRect([40, 15, 20, 20]);";
    GraphicsRig sharp, blurred;
    ASSERT_TRUE(sharp.run(layer + "g.endLayer();").wasOk());
    ASSERT_TRUE(blurred.run(layer + "g.gaussianBlur(10); g.endLayer();").wasOk());

    const auto a = sharp.render();
    const auto b = blurred.render();

    // x 37 lies three pixels left of the square: untouched without a blur, but within the reach of
    // a radius of 10.
    EXPECT_EQ(a.getPixelAt(37, 25), juce::Colours::white);
    const auto spread = b.getPixelAt(37, 25);
    // The two bounds ask for a grey. White would mean that no blur was applied, and black that the
    // square itself had moved or grown.
    EXPECT_LT(spread.getRed(), 255);
    EXPECT_GT(spread.getRed(), 0);
    // This point is 35 pixels left of the square, so the blur must not reach it, nor may the layer
    // darken what it does not cover.
    EXPECT_EQ(b.getPixelAt(5, 5), juce::Colours::white);
}

TEST(GraphicsObject, RecordingOnAnotherThreadGivesTheSameImage)
{
    // Mixes plain drawing, a gradient, a layer with a post action and text, so that state kept for
    // one thread only would show in at least one of them.
    const juce::String code = "g.fillAll(0xFF102030); g.setColour(0xFFFF0000); g.drawHorizontalLine(5, 10, 40);"
                              "g.setGradientFill([0xff000000, 0, 0, 0xff00ff00, 100, 0]); g.fillEllipse([20, 10, 50, 30]);"
                              "g.beginLayer(false); g.setColour(0xFF0000FF); g.fillRect([60, 20, 20, 20]);"
                              "g.boxBlur(4); g.endLayer(); g.setColour(0xFFFFFFFF); g.drawText(\"Ab\", [0, 30, 40, 20]);";

    GraphicsRig here, there;
    ASSERT_TRUE(here.run(code).wasOk());

    // Starts as a failure, so the check below cannot pass unless the thread has stored a result of
    // its own.
    juce::Result threadResult = juce::Result::fail("not run");
    // Execution and flush both take place on the other thread; the rig was built on this one.
    std::thread t([&] { threadResult = there.run(code); });
    // The join orders the accesses: only after it may this thread read the result and render the
    // recording.
    t.join();
    ASSERT_TRUE(threadResult.wasOk()) << threadResult.getErrorMessage();

    EXPECT_TRUE(sameImages(here.render(), there.render()));
}

TEST(GraphicsObject, AFlushClosesLayersTheRoutineLeftOpen)
{
    GraphicsRig rig;
    ASSERT_TRUE(rig.run("g.beginLayer(false); g.beginLayer(true); g.fillAll(0xFF000000);").wasOk());
    // Both layers are complete in the published list although the script closed neither, and the
    // fill stays in the inner one.
    EXPECT_EQ(published(rig.g->getDrawHandler()), "layer{layer parent{fillAll ff000000}[]}[]");

    // The next run starts at the top level again.
    ASSERT_TRUE(rig.run("g.setColour(0xFFFF0000); g.desaturate();").wasOk());
    // Were a layer of the first run still open, the colour would stand inside it and `desaturate`
    // would be attached to it. At the top level `desaturate` records nothing, so the colour
    // remains alone. The actions of the first run are gone as well: a flush replaces the published
    // list.
    EXPECT_EQ(published(rig.g->getDrawHandler()), "setColour ffff0000");
}

TEST(GraphicsObject, ImagesNeedAParentThatHasThem)
{
    MivoJavascriptEngine engine;
    // Without a parent there is neither a source of images nor a painted size.
    GraphicsObject::Ptr g = new GraphicsObject(nullptr, nullptr);
    engine.registerApiClass(g.get());
    engine.setRootProperty("g", juce::var(g.get()));

    ScopedScriptErrorCollector errors;
    // Both calls stand in one script, which shows that the error of the first does not keep the
    // second from running.
    ASSERT_TRUE(engine.execute("g.drawImage(\"a\", [0, 0, 10, 10], 0, 0); g.addNoise(0.5);", true, "onInit").wasOk());
    g->getDrawHandler().flush();

    // The placeholder is the same as for an unknown image name: a grey area with a black frame and
    // a centred XXX. The noise leaves no action behind.
    EXPECT_EQ(published(g->getDrawHandler()),
              "setColour ff808080; fillRect 0 0 10 10; setColour ff000000; drawRect 0 0 10 10 1; setFont 14 0; "
              "drawText XXX 0 0 10 10 36");
    // `drawImage` reports twice, first the missing parent and then the missing image. A plain
    // number as noise argument names no area, so the painted size would be needed, and the third
    // message reports its absence.
    EXPECT_EQ(errors.messages.joinIntoString("|"),
              "drawImage is only allowed in a panel's paint routine|Image a not found|"
              "No valid area for noise map specified");
}
