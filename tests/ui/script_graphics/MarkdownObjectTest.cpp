/*
 * These tests drive a scripted markdown object mostly by running short scripts in an engine, then
 * check what comes back: the laid-out height, the style properties, rendered pixels, or the image
 * a link resolves to. A rig puts the graphics object, the markdown object and a path into one
 * engine, so a script can set text, style, bounds and image provider and then record a draw call.
 * Pixels come from flushing the draw handler and rendering it into an image. Image lookups skip
 * painting and ask the markdown action's parser directly. The last two tests leave the script
 * engine out, to check entry scaling and pool images.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/interpreter/data/RootData.h"
#include "pools/PoolCollection.h"
#include "pools/PoolFixtures.h"
#include "scripting/content/ContentTestHarness.h"
#include "ui/DrawActionTestHelpers.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::MarkdownObject;
using mivo::ScriptingObjects::PathObject;
using Provider = MarkdownObject::ScriptedImageProvider;

namespace
{
/** `g`, `md` (a markdown object) and `triangle` (a path) in one engine. */
struct MarkdownRig
{
    MarkdownRig()
    {
        g = new GraphicsObject(nullptr, nullptr);
        md = new MarkdownObject(nullptr);
        triangle = new PathObject(nullptr);
        // A right triangle with its square corner at the top right: points with x greater than y
        // are inside. The pixel checks further down rely on this shape.
        triangle->path.addTriangle(0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 10.0f);

        // The element type is spelled out because the three pointers have different classes, which
        // a braced list cannot deduce to one type.
        for (auto* a : std::initializer_list<ApiClass*> { g.get(), md.get(), triangle.get() })
            engine.registerApiClass(a);

        engine.setRootProperty("g", juce::var(g.get()));
        engine.setRootProperty("md", juce::var(md.get()));
        engine.setRootProperty("triangle", juce::var(triangle.get()));
    }

    // Takes a single expression without a semicolon, since it is pasted into an assignment. The
    // value travels through the root property "result", which the next call overwrites. A failing
    // script is reported but does not stop the test, so the property is still read afterwards.
    juce::var eval(const juce::String& code)
    {
        EXPECT_TRUE(engine.execute("var result = " + code + ";", true, "onInit").wasOk()) << code;
        return engine.getRootObject()->getProperty("result");
    }

    // Runs whole statements, unlike eval(). The flush comes between recording and rendering so
    // that the picture shows what this script recorded; it also replaces the previous recording,
    // even with an empty one.
    juce::Image paint(const juce::String& code, int w, int h)
    {
        EXPECT_TRUE(engine.execute(code, true, "onInit").wasOk()) << code;
        g->getDrawHandler().flush();
        return renderHandler(g->getDrawHandler(), w, h);
    }

    GraphicsObject::Ptr g;
    MarkdownObject::Ptr md;
    PathObject::Ptr triangle;
    // Declared last, so it is destroyed first, while the rig still holds its references to the
    // objects registered with it.
    MivoJavascriptEngine engine;
};

// The right and bottom edges are exclusive, and an empty area gives false.
bool anyPixelOf(const juce::Image& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> test)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test(image.getPixelAt(x, y)))
                return true;

    return false;
}

/** An entry whose created image is given, for the scaling rule. */
struct FixedEntry : Provider::Entry
{
    FixedEntry(const juce::var& element, juce::Image i) : Entry(element), image(i) {}
    // The width is ignored, so any change of size seen by a test comes from the base class's
    // getImage().
    juce::Image createImage(float) override { return image; }
    juce::Image image;
};

juce::var entryData(const juce::String& url)
{
    // The returned var takes shared ownership of the raw pointer, so nobody deletes it by hand.
    auto* o = new juce::DynamicObject();
    o->setProperty("URL", url);
    return juce::var(o);
}
} // namespace

TEST(MarkdownObject, TextBoundsReturnTheLaidOutHeight)
{
    MarkdownRig rig;
    // The doubled backslashes leave \n for the script to interpret; a real line break would end up
    // inside the script's string literal.
    rig.eval("md.setText(\"# Title\\n\\n" + juce::String::repeatedString("many words of running text ", 40) + "\")");

    const auto tall = (double) rig.eval("md.setTextBounds([0, 0, 300, 100])");
    // Exceeding the 100 passed in shows that the result is the needed height and not the given
    // one.
    EXPECT_GT(tall, 100.0);

    // A zero height still answers the height the text needs at that width.
    EXPECT_DOUBLE_EQ((double) rig.eval("md.setTextBounds([0, 0, 300, 0])"), tall);

    // Wider text needs less height.
    EXPECT_LT((double) rig.eval("md.setTextBounds([0, 0, 600, 0])"), tall);

    // A malformed area is the empty rectangle: the height for width 0.
    EXPECT_DOUBLE_EQ((double) rig.eval("md.setTextBounds(5)"), (double) rig.eval("md.setTextBounds([0, 0, 0, 0])"));
}

TEST(MarkdownObject, StyleDataHasItsFourteenKeys)
{
    MarkdownRig rig;
    const auto style = rig.eval("md.getStyleData()");
    ASSERT_NE(style.getDynamicObject(), nullptr);
    // Fourteen is the twelve keys with known defaults below plus the two font names, which are
    // checked for presence only.
    EXPECT_EQ(style.getDynamicObject()->getProperties().size(), 14);

    // The colours are cast to 64 bits because values such as 0xff333333 exceed the positive range
    // of a 32-bit int, and var has no constructor for unsigned values.
    const std::pair<const char*, juce::var> defaults[] = {
        { "FontSize", 18.0 },
        { "bgColour", (juce::int64) 0xff333333 },
        { "codeBgColour", (juce::int64) 0x33888888 },
        { "linkBgColour", (juce::int64) 0x008888ff },
        { "textColour", (juce::int64) 0xffffffff },
        { "codeColour", (juce::int64) 0xffffffff },
        { "linkColour", (juce::int64) 0xffaaaaff },
        { "headlineColour", (juce::int64) 0xff90ffb1 },
        { "tableBgColour", (juce::int64) 0x33808080 },
        { "tableHeaderBgColour", (juce::int64) 0x33808080 },
        { "tableLineColour", (juce::int64) 0x33808080 },
        { "UseSpecialBoldFont", false },
    };

    for (const auto& [key, value] : defaults)
        EXPECT_EQ(style[key], value) << key;

    EXPECT_TRUE(style.hasProperty("Font"));
    EXPECT_TRUE(style.hasProperty("BoldFont"));
}

TEST(MarkdownObject, SetStyleDataChangesTheKeysGivenAndKeepsTheOthers)
{
    MarkdownRig rig;
    rig.eval("md.setText(\"Some text\")");
    // Measured at the default font size of 18, to compare with the height at 36.
    const auto before = (double) rig.eval("md.setTextBounds([0, 0, 200, 0])");

    rig.eval("md.setStyleData({\"FontSize\": 36.0, \"textColour\": 0xFF112233})");
    const auto style = rig.eval("md.getStyleData()");
    EXPECT_EQ((double) style["FontSize"], 36.0);
    EXPECT_EQ((juce::int64) style["textColour"], (juce::int64) 0xFF112233);
    EXPECT_EQ((juce::int64) style["bgColour"], (juce::int64) 0xff333333);

    // The text is parsed again with the larger font.
    EXPECT_GT((double) rig.eval("md.setTextBounds([0, 0, 200, 0])"), before);
}

TEST(MarkdownObject, DrawMarkdownTextDrawsTheSharedActionAtEveryPaint)
{
    MarkdownRig rig;
    rig.eval("md.setStyleData({\"textColour\": 0xFFFF0000})");
    // The bounds are set before the text here, the reverse of the tests above, and the text must
    // still appear.
    rig.eval("md.setTextBounds([0, 0, 200, 100])");
    rig.eval("md.setText(\"Red text\")");

    auto image = rig.paint("g.fillAll(0xFF000000); g.drawMarkdownText(md);", 200, 100);
    // The thresholds accept partly blended glyph edges, while the black fill fails on red and
    // white text would fail on green.
    auto reddish = [](juce::Colour c) { return c.getRed() > 128 && c.getGreen() < 64; };
    EXPECT_TRUE(anyPixelOf(image, { 0, 0, 200, 40 }, reddish));

    // No new recording: the change of text shows at the next paint.
    rig.md->setText("");
    // The recorded black fill is still replayed, so the missing red means that the text itself is
    // gone.
    EXPECT_FALSE(anyPixelOf(renderHandler(rig.g->getDrawHandler(), 200, 100), { 0, 0, 200, 100 }, reddish));

    // A value that is no markdown object records nothing.
    rig.paint("g.drawMarkdownText(5);", 10, 10);
    DrawActions::Handler::Iterator it(&rig.g->getDrawHandler());
    EXPECT_EQ(it.getNextAction(), nullptr);
}

TEST(MarkdownObject, APathEntryAnswersWithASquareImageInItsColour)
{
    MarkdownRig rig;
    rig.eval("md.setImageProvider([{\"URL\": \"/icon\", \"Type\": \"Path\", \"Data\": triangle, \"Colour\": 0xFFFF0000}])");

    auto& renderer = rig.md->getAction()->getParser();
    ASSERT_EQ(renderer.getNumImageProviders(), 1);
    EXPECT_EQ(renderer.getNumLinkResolvers(), 0);

    // The width asked for becomes the side of the square. Scaling the 10 unit triangle by 6.4 puts
    // (60, 3) inside it and (3, 60) outside.
    const auto image = renderer.getImage(MarkdownLinkRecord(juce::File(), "/icon"), 64.0f);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 64, 64));
    // The triangle fitted into the square: the top right corner is filled, the bottom left is not.
    EXPECT_EQ(pixelAt(image, 60, 3), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(image, 3, 60)[3], 0);

    EXPECT_FALSE(renderer.getImage(MarkdownLinkRecord(juce::File(), "/icon"), 0.0f).isValid());
    EXPECT_FALSE(renderer.getImage(MarkdownLinkRecord(juce::File(), "/other"), 64.0f).isValid());
}

TEST(MarkdownObject, ImageLinksInTheTextDrawThePathImage)
{
    MarkdownRig rig;
    rig.eval("md.setImageProvider([{\"URL\": \"/icon\", \"Type\": \"Path\", \"Data\": triangle, \"Colour\": 0xFFFFFFFF}])");
    // At a width of 40 the square picture is 40 high, and the margin of 30 brings the total to 70.
    rig.eval("md.setText(\"![icon](/icon)\")");
    // An image block has a top margin of 30 and is drawn 15 above its area: its picture starts at 15.
    EXPECT_NEAR((double) rig.eval("md.setTextBounds([0, 0, 40, 100])"), 70.0, 0.01);

    auto image = rig.paint("g.fillAll(0xFF000000); g.drawMarkdownText(md);", 40, 100);
    // The picture covers y 15 to 55, so this is its point (38, 2), inside the triangle. The next
    // check is its point (1, 38), outside, where the black fill shows through.
    EXPECT_EQ(pixelAt(image, 38, 17), (Rgba { 255, 255, 255, 255 }));
    EXPECT_EQ(pixelAt(image, 1, 53), (Rgba { 0, 0, 0, 255 }));
}

TEST(MarkdownObject, ProviderEntriesByTypeAndOrder)
{
    MarkdownRig rig;
    // This reference is used after both provider changes, so the test relies on the parser
    // remaining the same object.
    auto& renderer = rig.md->getAction()->getParser();
    const MarkdownLinkRecord icon(juce::File(), "/icon");

    // Lower-case "path" makes an image entry, whose missing pool image answers nothing; the next entry answers.
    rig.eval("md.setImageProvider([{\"URL\": \"/icon\", \"Type\": \"path\", \"Data\": triangle},"
             "{\"URL\": \"/icon\", \"Reference\": \"{PROJECT_FOLDER}missing.png\"},"
             "{\"URL\": \"/icon\", \"Type\": \"Path\", \"Colour\": 0xFF00FF00}])");
    const auto image = renderer.getImage(icon, 20.0f);
    ASSERT_TRUE(image.isValid());
    // An entry without data still gives its transparent square.
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 20, 20));
    // The pixel is transparent although the image is valid: validity, not content, decides whether
    // an entry has answered.
    EXPECT_EQ(pixelAt(image, 10, 10)[3], 0);

    // A second call replaces the first provider; a non-array gives one without entries.
    rig.eval("md.setImageProvider(5)");
    EXPECT_EQ(renderer.getNumImageProviders(), 1);
    EXPECT_FALSE(renderer.getImage(icon, 20.0f).isValid());
}

TEST(MarkdownObject, EntryImagesAreScaledDownToTheWidth)
{
    const juce::Image pool(juce::Image::ARGB, 400, 200, true);
    FixedEntry entry(entryData("/picture.png"), pool);
    const MarkdownLinkRecord link(juce::File(), "/picture.png");

    // The 400 by 200 image shrinks in proportion, so 200 gives 200 by 100, but it is never
    // enlarged, so 800 leaves it alone. At 5 the proportional size would be 5 by 2.5; each side is
    // held at 10 and the proportions are lost.
    const struct
    {
        float width;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { 200.0f, { 0, 0, 200, 100 } },
        { 800.0f, { 0, 0, 400, 200 } },
        { 400.0f, { 0, 0, 400, 200 } },
        { 5.0f, { 0, 0, 10, 10 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ(entry.getImage(link, c.width).getBounds(), c.bounds) << c.width;

    // Zero gives no image at all, while a tiny positive width still gives the minimum size.
    EXPECT_FALSE(entry.getImage(link, 0.0f).isValid());

    // A size after the url narrows the width: pixels when positive.
    EXPECT_EQ(entry.getImage(MarkdownLinkRecord(juce::File(), "/picture.png:100"), 800.0f).getBounds(),
              juce::Rectangle<int>(0, 0, 100, 50));
}

namespace
{
/** An interface whose controller has a product image pool in a test folder. */
struct PoolController : InterfaceController
{
    // Members are built in declaration order: the folder first, then the handler that uses it,
    // then the pools that use the handler.
    PoolController() : handler(temp.folder), pools(this, &handler) {}
    PoolCollection* getProductPoolCollection() override { return &pools; }

    ScopedTempFolder temp;
    TestFileHandler handler;
    PoolCollection pools;
};
} // namespace

TEST(MarkdownObject, ImageEntriesAnswerWithTheirPoolImageScaledToTheWidth)
{
    PoolController mc;
    TestInterface ui(&mc);
    const auto file = writePng(mc.handler.folder(FileHandlerBase::Images).getChildFile("wide.png"), 400, 200);

    MarkdownObject::Ptr md = new MarkdownObject(&ui);
    // Both entries share one url and the one without a file comes first, so an answer proves that
    // the search moves on. getSiblingFile() only forms a path and creates nothing.
    auto* missing = new juce::DynamicObject();
    missing->setProperty("URL", "/picture");
    missing->setProperty("Reference", file.getSiblingFile("missing.png").getFullPathName());
    auto* present = new juce::DynamicObject();
    present->setProperty("URL", "/picture");
    present->setProperty("Reference", file.getFullPathName());
    md->setImageProvider(juce::Array<juce::var> { juce::var(missing), juce::var(present) });

    auto& renderer = md->getAction()->getParser();
    const MarkdownLinkRecord link(juce::File(), "/picture");
    EXPECT_EQ(renderer.getImage(link, 200.0f).getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
    EXPECT_EQ(renderer.getImage(link, 800.0f).getBounds(), juce::Rectangle<int>(0, 0, 400, 200));
    EXPECT_EQ(renderer.getImage(link, 5.0f).getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
    // 400 is the native width, so no resampling blurs the pixel and it can be compared exactly.
    EXPECT_EQ(renderer.getImage(link, 400.0f).getPixelAt(10, 10), makeImage(400, 200).getPixelAt(10, 10));
}
