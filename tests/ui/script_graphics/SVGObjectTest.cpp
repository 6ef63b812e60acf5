/*
 * Checks how an SVG object decodes its text, when its drawing becomes available and where that
 * drawing lands. SvgRig runs script code that records drawSVG calls, then flushes and renders them
 * into a 100 by 50 image. The drawing is made on the message loop and not in the constructor, so
 * tests that expect pixels have to pump messages first.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/graphics/CompressedText.h"
#include "ui/DrawActionTestHelpers.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::SVGObject;

namespace
{
// The rectangle fills the whole view box, so every pixel inside the fitted square should be plain
// red.
const char* redSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
                        R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";

juce::String encode(const juce::String& text)
{
    return CompressedText::encode(text);
}

/** `g` over a 100 x 50 panel and `svg` bound to an SVG object made from the data. */
struct SvgRig
{
    explicit SvgRig(const juce::String& data)
    {
        g = new GraphicsObject(nullptr, nullptr);
        engine.registerApiClass(g.get());
        engine.setRootProperty("g", juce::var(g.get()));
        svg = new SVGObject(nullptr, data);
        engine.setRootProperty("svg", juce::var(svg.get()));
    }

    juce::Image paint(const juce::String& code)
    {
        // The script only records actions; they are flushed before the render. EXPECT is used
        // since ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(engine.execute(code, true, "onInit").wasOk());
        g->getDrawHandler().flush();
        return renderHandler(g->getDrawHandler(), 100, 50);
    }

    GraphicsObject::Ptr g;
    SVGObject::Ptr svg;
    // Declared last and so destroyed first, while g and svg still hold their references to the
    // objects the engine was given.
    MivoJavascriptEngine engine;
};

const Rgba svgRed { 255, 0, 0, 255 };
const Rgba svgClear { 0, 0, 0, 0 };
} // namespace

TEST(SVGObject, DecodesBase64OfAZstdFrame)
{
    EXPECT_EQ(SVGObject::decode(encode(redSquare)), juce::String(redSquare));
    EXPECT_EQ(SVGObject::decode({}), juce::String());
    EXPECT_EQ(SVGObject::decode("%%% not base 64"), juce::String());
    // This text passes the base-64 step and fails at the next one, as its 8 bytes are no zstd
    // frame.
    EXPECT_EQ(SVGObject::decode(juce::MemoryBlock("no frame", 8).toBase64Encoding()), juce::String());
}

TEST(SVGObject, DrawsOnlyOnceTheMessageLoopHasMadeTheDrawing)
{
    SvgRig rig(encode(redSquare));
    const juce::String routine = "g.drawSVG(svg, [10, 10, 20, 20], 1.0);";

    // The paint in the routine that created the object: the drawing is not made yet.
    auto first = rig.paint(routine);
    EXPECT_FALSE(rig.svg->hasDrawing());
    EXPECT_EQ(pixelAt(first, 15, 15), svgClear);

    // Running the message loop is what lets the drawing appear; the same routine then paints it.
    pumpUntil([&] { return rig.svg->hasDrawing(); });
    auto later = rig.paint(routine);
    EXPECT_EQ(pixelAt(later, 15, 15), svgRed);
    // The area spans 10 to 30 on both axes, so 29 is just inside, while 31 and 9 are just outside.
    EXPECT_EQ(pixelAt(later, 29, 29), svgRed);
    EXPECT_EQ(pixelAt(later, 31, 15), svgClear);
    EXPECT_EQ(pixelAt(later, 9, 15), svgClear);
}

TEST(SVGObject, TwoBoundsInOneRoutineRefitTheDrawingForEach)
{
    SvgRig rig(encode(redSquare));
    pumpUntil([&] { return rig.svg->hasDrawing(); });

    // A wide area keeps the square's proportions, centred.
    auto image = rig.paint("g.drawSVG(svg, [0, 0, 10, 10], 1.0); g.drawSVG(svg, [40, 0, 40, 20], 1.0);");
    EXPECT_EQ(pixelAt(image, 5, 5), svgRed);
    EXPECT_EQ(pixelAt(image, 55, 10), svgRed);
    EXPECT_EQ(pixelAt(image, 45, 10), svgClear);
    EXPECT_EQ(pixelAt(image, 75, 10), svgClear);
}

TEST(SVGObject, BadTextNeverDraws)
{
    // The cases fail at different stages: empty text, base-64, the zstd frame, XML parsing, and
    // finally XML without a usable svg root.
    const juce::String cases[] = {
        "",
        "not base 64 at all",
        juce::MemoryBlock("plain bytes, no zstd frame", 26).toBase64Encoding(),
        encode("<svg this is not xml"),
        encode("<html><body>no svg</body></html>"),
        encode("<notsvg/>"),
        // JUCE's parser alone never returns from a processing instruction inside an element.
        encode("<svg><?b?>c</svg>"),
    };

    for (const auto& data : cases)
    {
        SvgRig rig(data);
        // A fixed stretch of pumping, because waiting for hasDrawing would never end here.
        pumpMessages(50);
        auto image = rig.paint("g.fillAll(0xFF000000); g.drawSVG(svg, [0, 0, 100, 50], 1.0);");
        EXPECT_FALSE(rig.svg->hasDrawing()) << data;
        // The black fill shows that the paint itself ran and that drawSVG added nothing on top.
        EXPECT_EQ(pixelAt(image, 50, 25), (Rgba { 0, 0, 0, 255 })) << data;
    }
}

TEST(SVGObject, ANonSvgArgumentRecordsNothing)
{
    SvgRig rig(encode(redSquare));
    rig.paint("g.drawSVG(5, [0, 0, 10, 10], 1.0); g.drawSVG(g, [0, 0, 10, 10], 1.0);");
    DrawActions::Handler::Iterator it(&rig.g->getDrawHandler());
    // Neither a number nor an object of another class leaves a record, so the flushed list is
    // empty from the start.
    EXPECT_EQ(it.getNextAction(), nullptr);
}
