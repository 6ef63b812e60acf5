/*
 * Records drawing actions into a handler, replays them into images and compares single pixels or
 * whole pictures. Recording goes into the handler's current layer or its top level, a flush
 * publishes the result, and an iterator then replays the published list onto a graphics context.
 * Nothing recorded is drawn before its flush, and a flush also closes the layers still open. Some
 * tests render a single list through a helper, while others drive the handler themselves to check
 * layers, listeners, threads or the physical scale. Expected colours are exact, so the scenes use
 * plain fills and probe away from soft edges.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "ui/DrawActionTestHelpers.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "toolkit/graphics/ImageEffects.h"
#include "scripting/graphics/DrawActions.h"

#include <limits>
#include <thread>

using namespace mivo;
using namespace mivo::DrawActions;
namespace SDA = mivo::ScriptedDrawActions;

namespace
{
using namespace mivo::test;

// Every call uses a fresh handler, so colour, opacity and transform do not leak from one picture
// to the next. The list keeps its own references to the actions, which lets two lists share the
// same action objects.
juce::Image renderActions(const std::vector<ActionBase::Ptr>& actions, int w = 60, int h = 20)
{
    Handler handler;

    for (const auto& a : actions)
        handler.addDrawAction(a.get());

    // Makes the recorded actions visible to the rendering in the next line.
    handler.flush();
    return renderHandler(handler, w, h);
}

const juce::Colour black(0xff000000);
const juce::Colour red(0xffff0000);

/** A post effect that runs one operation of the context. */
struct LambdaPost : PostActionBase
{
    // The function is stored here and runs later, when the layer's effects are applied. Whatever
    // it captures has to live until then; the lambdas in these tests capture nothing.
    LambdaPost(std::function<void(LayerEffectContext&)> f, bool mask = false) : function(std::move(f)), wantsMask(mask) {}
    void apply(LayerEffectContext& c) override { function(c); }
    bool needsMaskBuffer() const override { return wantsMask; }
    std::function<void(LayerEffectContext&)> function;
    bool wantsMask;
};

// The counter changes only when the handler's notification arrives, so a test has to pump messages
// before it reads the number.
struct CountingListener : Handler::Listener
{
    void newPaintActionsAvailable() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST(DrawActions, RecordsReplayPixelExact)
{
    // One pixel of the rendered picture and the exact red, green, blue and alpha it must have.
    struct Probe { int x, y; Rgba expected; };
    struct Case
    {
        const char* name;
        std::vector<ActionBase::Ptr> actions;
        std::vector<Probe> probes;
    };

    const Rgba R { 255, 0, 0, 255 }, K { 0, 0, 0, 255 };

    // Each scene starts with a black fill, so a pixel that no later action touches is known to be
    // black. Right and bottom edges are exclusive: the rectangle at 2, 2 of size 4 by 3 covers
    // columns 2 to 5 and rows 2 to 4, so 6, 4 and 5, 5 stay black.
    const std::vector<Case> cases = {
        { "horizontal line covers left up to right - 1",
          { new SDA::fillAll(black), new SDA::setColour(red), new SDA::drawHorizontalLine(5, 10.0f, 40.0f) },
          { { 10, 5, R }, { 39, 5, R }, { 25, 5, R }, { 40, 5, K }, { 9, 5, K }, { 10, 4, K }, { 10, 6, K } } },
        { "horizontal line with right left of left draws nothing",
          { new SDA::fillAll(black), new SDA::setColour(red), new SDA::drawHorizontalLine(5, 40.0f, 10.0f),
            new SDA::drawHorizontalLine(6, 10.0f, 10.0f) },
          { { 20, 5, K }, { 10, 6, K } } },
        { "vertical line",
          { new SDA::fillAll(black), new SDA::setColour(red), new SDA::drawVerticalLine(3, 2.0f, 8.0f) },
          { { 3, 2, R }, { 3, 7, R }, { 3, 8, K }, { 3, 1, K }, { 4, 4, K } } },
        { "fillRect",
          { new SDA::fillAll(black), new SDA::setColour(red), new SDA::fillRect({ 2.0f, 2.0f, 4.0f, 3.0f }) },
          { { 2, 2, R }, { 5, 4, R }, { 6, 4, K }, { 5, 5, K } } },
        { "rounded rectangle with no rounded corner is a plain rectangle",
          { new SDA::fillAll(black), new SDA::setColour(red),
            new SDA::fillRoundedRect({ 2.0f, 2.0f, 10.0f, 10.0f }, 5.0f, { false, false, false, false, false }) },
          { { 2, 2, R }, { 11, 11, R }, { 2, 11, R }, { 12, 12, K } } },
        { "one rounded corner: top left only",
          { new SDA::fillAll(black), new SDA::setColour(red),
            new SDA::fillRoundedRect({ 2.0f, 2.0f, 12.0f, 12.0f }, 6.0f, { false, true, false, false, false }) },
          { { 2, 2, K }, { 13, 2, R }, { 2, 13, R }, { 13, 13, R } } },
        { "fitted text without an array area draws nothing",
          { new SDA::fillAll(black), new SDA::setColour(red),
            new SDA::drawFittedText("XXXX", juce::var(5), 36, 1, 1.0f),
            new SDA::drawFittedText("XXXX", juce::Array<juce::var> { 0, 0, 60 }, 36, 1, 1.0f) },
          { { 30, 10, K } } },
        { "opacity applies to the following fills",
          { new SDA::fillAll(black), new SDA::setColour(red), new SDA::setOpacity(0.0f),
            new SDA::fillRect({ 0.0f, 0.0f, 60.0f, 20.0f }) },
          { { 30, 10, K } } },
    };

    for (const auto& c : cases)
    {
        const auto image = renderActions(c.actions);

        for (const auto& p : c.probes)
            EXPECT_EQ(pixelAt(image, p.x, p.y), p.expected) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(DrawActions, RotationByZeroChangesNothing)
{
    // Builds the same scene with or without the transform. The ellipse and the slanted line have
    // soft edges, which would change with even a small shift of the coordinates.
    auto scene = [](bool rotate)
    {
        std::vector<ActionBase::Ptr> a { new SDA::fillAll(black), new SDA::setColour(red) };

        // The pivot lies away from the origin, so an angle of 0 must also cancel the two moves to
        // the pivot and back.
        if (rotate)
            a.push_back(new SDA::addTransform(juce::AffineTransform::rotation(0.0f, 50.0f, 50.0f)));

        a.push_back(new SDA::fillEllipse({ 3.0f, 2.0f, 30.0f, 14.0f }));
        a.push_back(new SDA::drawLine(0.0f, 0.0f, 59.0f, 19.0f, 2.0f));
        return renderActions(a);
    };

    EXPECT_TRUE(sameImages(scene(false), scene(true)));
}

TEST(DrawActions, ImageStripsShowTheStripAtTheOffset)
{
    juce::Image strips(juce::Image::ARGB, 20, 40, true);
    {
        juce::Graphics g(strips);
        g.setColour(red);
        g.fillRect(0, 0, 20, 20);
        g.setColour(juce::Colours::blue);
        g.fillRect(0, 20, 20, 20);
    }

    const juce::Rectangle<float> area(0.0f, 0.0f, 10.0f, 10.0f);
    // Source pixels per drawn pixel: 20 across the image for 10 across the area gives 2.
    const float sourceScale = 20.0f / area.getWidth();

    // The last argument is the first source row to show. With 0 the area gets rows 0 to 19, which
    // are red, and with 20 it gets rows 20 to 39, which are blue.
    const auto top = renderActions({ new SDA::drawImage(strips, area, sourceScale, 0) }, 10, 10);
    const auto bottom = renderActions({ new SDA::drawImage(strips, area, sourceScale, 20) }, 10, 10);

    EXPECT_EQ(pixelAt(top, 5, 5), (Rgba { 255, 0, 0, 255 }));
    // The last drawn row comes from source rows 18 and 19, right next to the blue strip. It has to
    // be pure red, so the scaling may not blend in the neighbouring strip.
    EXPECT_EQ(pixelAt(top, 5, 9), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(bottom, 5, 5), (Rgba { 0, 0, 255, 255 }));
}

TEST(DrawActions, AnImageUnderAPartialRepaintDrawsWhatTheWholeImageDraws)
{
    // Noise with alpha, so that every resampled pixel depends on its neighbours.
    juce::Image picture(juce::Image::ARGB, 60, 80, true);
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random(7);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt(x, y, juce::Colour(random.nextInt()));

    struct Case
    {
        const char* name;
        juce::AffineTransform transform;
        juce::RectangleList<int> clip;
        int yOffset;
    };

    // The two regions leave a gap between columns 15 and 30. Drawing their common bounding box
    // instead would put pixels where the clip allows none.
    juce::RectangleList<int> twoRegions({ 10, 4, 6, 30 });
    twoRegions.add({ 30, 20, 25, 9 });

    const Case cases[] = {
        { "one small region", {}, juce::RectangleList<int>({ 20, 10, 12, 7 }), 0 },
        { "two regions", {}, twoRegions, 0 },
        { "the second strip", {}, twoRegions, 40 },
        { "a zoom", juce::AffineTransform::scale(1.5f), twoRegions, 0 },
        { "a shrink", juce::AffineTransform::scale(0.7f).translated(0.5f, 0.25f), twoRegions, 40 },
        { "outside", {}, juce::RectangleList<int>({ 70, 45, 5, 5 }), 0 },
    };

    // The same rectangle as the whole numbers passed to the plain drawImage call below. It covers
    // columns 3 to 62 and rows 2 to 41, so the clip at 70, 45 misses it.
    const juce::Rectangle<float> area(3.0f, 2.0f, 60.0f, 40.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Image expected(juce::Image::ARGB, 100, 80, true), actual(juce::Image::ARGB, 100, 80, true);

        for (auto* target : { &expected, &actual })
        {
            juce::Graphics g(*target);
            // The clip is set before the transform and so stays in target pixels. Swapped, the
            // zoom and the shrink would scale the clip regions as well.
            g.reduceClipRegion(c.clip);
            g.addTransform(c.transform);

            // The reference is JUCE's own drawing of a 60 by 40 part of the picture at its natural
            // size, starting at the strip's first row. The action is then performed directly,
            // without a handler, on a context prepared in the same way.
            if (target == &expected)
                g.drawImage(picture, 3, 2, 60, 40, 0, c.yOffset, 60, 40);
            else
                SDA::drawImage(picture, area, 1.0f, c.yOffset).perform(g);
        }

        EXPECT_TRUE(sameImages(expected, actual));
    }
}

TEST(DrawActions, NonFiniteAndHugeAreasDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    juce::Image picture(juce::Image::ARGB, 8, 8, true);
    picture.clear(picture.getBounds(), red);

    juce::Path square;
    square.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);

    // The picture that must remain when all the actions with unusable areas have been skipped.
    const auto base = renderActions({ new SDA::fillAll(black) });
    const auto image = renderActions({
        new SDA::fillAll(black),
        new SDA::drawImage(picture, { nan, 0.0f, inf, 10.0f }, nan, 0),
        new SDA::drawDropShadowFromPath({ 0.0f, 0.0f, 1.0e30f, 1.0e30f }, square, red, 4),
        new SDA::drawDropShadowFromPath({ nan, nan, nan, nan }, square, red, 4),
        new SDA::drawFittedText("X", juce::Array<juce::var> { juce::var(1.0e300), juce::var(nan), 5, 5 }, 36, 1, 1.0f),
    });

    EXPECT_TRUE(sameImages(base, image));

    // Non-finite coordinates count as 0, like every other drawing argument.
    const auto placed = renderActions({ new SDA::fillAll(black), new SDA::drawImageWithin(picture, { inf, nan, 5.0f, 5.0f }) });
    // The infinite x and the NaN y both become 0, so the picture fills columns and rows 0 to 4.
    // Pixel 2, 2 lies inside and 7, 7 outside.
    EXPECT_EQ(pixelAt(placed, 2, 2), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(placed, 7, 7), (Rgba { 0, 0, 0, 255 }));
}

TEST(DrawActions, ShadowsFromAlphaAndPath)
{
    std::vector<ActionBase::Ptr> plain { new SDA::setColour(red), new SDA::fillRect({ 10.0f, 5.0f, 20.0f, 10.0f }) };
    // Copies the references, not the actions, so both lists replay the very same fill.
    auto withZeroShadow = plain;
    // A radius of 0 must leave the picture exactly as it was, without a black rim or a changed
    // edge.
    withZeroShadow.push_back(new SDA::addDropShadowFromAlpha(ImageEffects::makeDropShadow(black, 0)));
    EXPECT_TRUE(sameImages(renderActions(plain), renderActions(withZeroShadow)));

    auto withShadow = plain;
    withShadow.push_back(new SDA::addDropShadowFromAlpha(ImageEffects::makeDropShadow(black, 4)));
    const auto shadowed = renderActions(withShadow);
    // There is no background fill here, so alpha alone tells whether something was drawn. The
    // rectangle starts at column 10, and column 8 can only be covered by the shadow of radius 4;
    // column 50 is far beyond its right edge at 30.
    EXPECT_GT(pixelAt(shadowed, 8, 10)[3], 0) << "the shadow reaches outside the filled area";
    EXPECT_EQ(pixelAt(shadowed, 50, 10)[3], 0);

    juce::Path square;
    square.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
    // The path is a unit square that is stretched to fill the area, here 10 by 10 at 20, 5. The
    // centre is therefore nearly solid, column 18 gets the soft edge and column 5 gets nothing.
    const auto pathShadow = renderActions({ new SDA::drawDropShadowFromPath({ 20.0f, 5.0f, 10.0f, 10.0f }, square, black, 3) });
    EXPECT_GT(pixelAt(pathShadow, 25, 10)[3], 200);
    EXPECT_GT(pixelAt(pathShadow, 18, 10)[3], 0);
    EXPECT_EQ(pixelAt(pathShadow, 5, 10)[3], 0);

    juce::Path line;
    line.startNewSubPath(0.0f, 0.0f);
    line.lineTo(10.0f, 0.0f);
    const auto flat = renderActions({ new SDA::drawDropShadowFromPath({ 20.0f, 5.0f, 10.0f, 10.0f }, line, black, 3) });
    EXPECT_EQ(pixelAt(flat, 25, 10)[3], 0) << "a path without height has no stretch and fills nothing";
}

TEST(DrawActions, BlendLayersNeedExactModeNames)
{
    Handler handler;
    // A refused name opens no layer, so there is nothing to end afterwards and recording goes on
    // where it was.
    EXPECT_FALSE(handler.beginBlendLayer("multiply", 1.0f));
    EXPECT_EQ(handler.getCurrentLayer(), nullptr);
    EXPECT_TRUE(handler.beginBlendLayer("Normal", 1.0f));

    // Opened inside the Normal layer, and the plain layer after it goes inside this one. Three
    // layers are then open at once, and none is ended by hand.
    ASSERT_TRUE(handler.beginBlendLayer("Multiply", 0.5f));
    handler.beginLayer(false);
    // A post action belongs to the innermost open layer, which is the plain one here.
    handler.getCurrentLayer()->addPostAction(new LambdaPost([](LayerEffectContext& c) { c.gaussianBlur(100); }));
    handler.flush();

    EXPECT_EQ(handler.getCurrentLayer(), nullptr) << "a flush closes layers left open";

    Handler::Iterator it(&handler);
    auto* normal = dynamic_cast<BlendingLayer*>(it.getNextAction());
    ASSERT_NE(normal, nullptr);
    // Only the outermost layer stands at the top level; the other two have to be found among the
    // actions of their parents.
    EXPECT_EQ(it.getNextAction(), nullptr);
    EXPECT_EQ(normal->getBlendMode(), ImageEffects::Normal);

    ASSERT_EQ(normal->getActions().size(), 1);
    auto* multiply = dynamic_cast<BlendingLayer*>(normal->getActions()[0].get());
    ASSERT_NE(multiply, nullptr);
    EXPECT_EQ(multiply->getBlendMode(), ImageEffects::Multiply);
    EXPECT_FLOAT_EQ(multiply->getAlpha(), 0.5f);

    ASSERT_EQ(multiply->getActions().size(), 1);
    auto* inner = dynamic_cast<ActionLayer*>(multiply->getActions()[0].get());
    ASSERT_NE(inner, nullptr);
    // beginLayer makes a plain layer without a blend mode, and its false comes back from
    // wantsToDrawOnParent.
    EXPECT_EQ(dynamic_cast<BlendingLayer*>(inner), nullptr);
    EXPECT_FALSE(inner->wantsToDrawOnParent());
    EXPECT_EQ(inner->getNumPostActions(), 1);

    // After the flush the next recording starts at the top level again.
    handler.addDrawAction(new SDA::fillAll(black));
    // No layer is open any more, so this call has nothing to close. The fill recorded before it
    // must still come out at the top level.
    handler.endLayer();
    handler.flush();
    Handler::Iterator next(&handler);
    EXPECT_NE(dynamic_cast<SDA::fillAll*>(next.getNextAction()), nullptr);
    EXPECT_EQ(next.getNextAction(), nullptr);
}

TEST(DrawActions, BlendLayersCompositeOntoWhatLiesBeneath)
{
    // The grey value expected in red, green and blue alike after the layer is blended over a fill
    // of 128.
    struct Case { const char* mode; float alpha; int expected; };
    // Half opacity lands midway between the grey beneath and the blended value: (128 + 64) / 2 =
    // 96. Screen gives 255 - 127 * 127 / 255, which rounds to 192.
    const Case cases[] = {
        { "Multiply", 1.0f, 64 },   // 128 * 128 / 255
        { "Multiply", 0.5f, 96 },
        { "Screen", 1.0f, 192 },
        { "Normal", 1.0f, 128 },
        { "Multiply", 7.0f, 64 },   // opacity clamped to 1
    };

    for (const auto& c : cases)
    {
        Handler handler;
        handler.addDrawAction(new SDA::fillAll(juce::Colour(0xff808080)));
        ASSERT_TRUE(handler.beginBlendLayer(c.mode, c.alpha));
        // The same grey as beneath, so Normal leaves 128 and any other result comes from the blend
        // mode.
        handler.addDrawAction(new SDA::fillAll(juce::Colour(0xff808080)));
        handler.endLayer();
        handler.flush();

        const auto image = renderHandler(handler, 60, 20);
        EXPECT_EQ(pixelAt(image, 30, 10), (Rgba { c.expected, c.expected, c.expected, 255 })) << c.mode << " " << c.alpha;
    }
}

TEST(DrawActions, LayerPostEffectsRunOverTheLayerImage)
{
    Handler handler;
    handler.addDrawAction(new SDA::fillAll(black));
    handler.beginLayer(false);
    handler.addDrawAction(new SDA::setColour(red));
    handler.addDrawAction(new SDA::fillRect({ 0.0f, 0.0f, 30.0f, 20.0f }));
    // Has to be added while the layer is open, because getCurrentLayer returns null at the top
    // level.
    handler.getCurrentLayer()->addPostAction(new LambdaPost([](LayerEffectContext& c) { c.desaturate(); }));
    handler.endLayer();
    handler.addDrawAction(new SDA::setColour(red));
    handler.addDrawAction(new SDA::fillRect({ 40.0f, 0.0f, 10.0f, 20.0f }));
    handler.flush();

    const auto image = renderHandler(handler, 60, 20);
    // Desaturating takes the mean of the three channels: (255 + 0 + 0) / 3 = 85.
    EXPECT_EQ(pixelAt(image, 10, 10), (Rgba { 85, 85, 85, 255 }));
    // The layer painted nothing at column 35, so the black fill beneath it shows through
    // unchanged.
    EXPECT_EQ(pixelAt(image, 35, 10), (Rgba { 0, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(image, 45, 10), (Rgba { 255, 0, 0, 255 })) << "actions after the layer are not desaturated";
}

// The painting stores where the component sits in its window, in physical pixels; an area of the
// component then maps to the bottom-up rows of the window's frame buffer.
TEST(DrawActions, RenderBoundsAndFlippedAreasAreInPhysicalPixels)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> global, topLevel, flipped;
    };

    // At scale 1 the area 2, 4, 12, 8 in a panel at 5, 3 starts at x = 7 and ends at row 15, and
    // 24 - 15 = 9 is its bottom-up y. At 1.5 the panel's position is rounded first: 8 + 3 = 11 for
    // x, and the area ends at 4 + 6 + 12 = 22, so y is 36 - 22 = 14.
    const Case cases[] = {
        { 1.0f, { 5, 3, 20, 16 }, { 0, 0, 32, 24 }, { 7, 9, 12, 8 } },
        { 2.0f, { 10, 6, 40, 32 }, { 0, 0, 64, 48 }, { 14, 18, 24, 16 } },
        // 7.5 and 4.5 round to the even neighbour.
        { 1.5f, { 8, 4, 30, 24 }, { 0, 0, 48, 36 }, { 11, 14, 18, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        // The panel is declared last and so is destroyed first, while its parent still exists.
        juce::Component topLevel, panel;
        topLevel.setSize(32, 24);
        panel.setBounds(5, 3, 20, 16);
        topLevel.addAndMakeVisible(panel);

        Handler handler;
        handler.addDrawAction(new SDA::fillAll(black));
        handler.flush();

        juce::Image image(juce::Image::ARGB, juce::roundToInt(32 * c.scale), juce::roundToInt(24 * c.scale), true);
        juce::Graphics g(image);
        // The scale goes in before the origin, so the panel's position is given in logical units
        // and scaled along with everything else.
        g.addTransform(juce::AffineTransform::scale(c.scale));
        g.setOrigin(panel.getPosition());
        // Rendering is what stores the scale and the bounds in the handler, so the getters below
        // have nothing to report before this call.
        Handler::Iterator(&handler).render(g, ComponentRenderTarget(panel));

        EXPECT_FLOAT_EQ(handler.getScaleFactor(), c.scale);
        EXPECT_EQ(handler.getGlobalBounds(), c.global);
        EXPECT_EQ(handler.getTopLevelBounds(), c.topLevel);
        EXPECT_EQ(handler.getFlippedArea({ 2, 4, 12, 8 }), c.flipped);
    }
}

TEST(DrawActions, LayersKeepTheirPlaceAtAPhysicalScaleOfTwo)
{
    // Draws the rectangle either straight onto the target or through a layer of its own. Both must
    // put it on the same physical pixels.
    auto scene = [](bool inLayer)
    {
        Handler handler;
        handler.addDrawAction(new SDA::fillAll(black));

        if (inLayer)
            handler.beginLayer(false);

        handler.addDrawAction(new SDA::setColour(red));
        handler.addDrawAction(new SDA::fillRect({ 10.0f, 5.0f, 20.0f, 10.0f }));

        // The effect does nothing, so any difference between the two pictures comes from the way
        // the layer is placed or scaled.
        if (inLayer)
            handler.getCurrentLayer()->addPostAction(new LambdaPost([](LayerEffectContext&) {}));

        handler.flush();

        juce::Component component;
        component.setBounds(0, 0, 60, 20);
        juce::Image image(juce::Image::ARGB, 120, 40, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        Handler::Iterator(&handler).render(g, ComponentRenderTarget(component));
        EXPECT_FLOAT_EQ(handler.getScaleFactor(), 2.0f);
        return image;
    };

    const auto direct = scene(false);
    const auto layered = scene(true);

    // At scale 2 the rectangle covers columns 20 to 59 and rows 10 to 29. The probes sit in the
    // middle and two pixels inside opposite corners; a layer left at scale 1 would end at column
    // 29 and miss 57, 27.
    for (auto [x, y] : { std::pair { 50, 20 }, { 22, 12 }, { 57, 27 } })
    {
        EXPECT_EQ(pixelAt(direct, x, y), (Rgba { 255, 0, 0, 255 })) << x << "," << y;
        EXPECT_EQ(pixelAt(layered, x, y), (Rgba { 255, 0, 0, 255 })) << x << "," << y;
    }

    for (auto [x, y] : { std::pair { 5, 5 }, { 70, 20 }, { 40, 35 } })
    {
        EXPECT_EQ(pixelAt(direct, x, y), (Rgba { 0, 0, 0, 255 })) << x << "," << y;
        EXPECT_EQ(pixelAt(layered, x, y), (Rgba { 0, 0, 0, 255 })) << x << "," << y;
    }
}

TEST(DrawActions, FlushPublishesAndNotifiesOnce)
{
    Handler handler;
    CountingListener listener;
    handler.addDrawActionListener(&listener);
    // Adding the same listener twice must not double its calls.
    handler.addDrawActionListener(&listener);

    handler.addDrawAction(new SDA::fillAll(black));
    handler.flush();
    handler.addDrawAction(new SDA::fillAll(red));
    // Both flushes happen before any message is pumped, so they are reported together in a single
    // call.
    handler.flush();

    EXPECT_TRUE(test::pumpUntil([&listener] { return listener.calls > 0; }));
    // The wait above ends at the first call. Pumping a little longer gives a surplus second call
    // the time to arrive before the count is checked.
    test::pumpMessages(50);
    EXPECT_EQ(listener.calls, 1);
    // The second flush replaced the list of the first, so the picture is red.
    EXPECT_EQ(pixelAt(renderHandler(handler, 60, 20), 0, 0), (Rgba { 255, 0, 0, 255 }));

    // A paint in progress keeps the list it copied.
    Handler::Iterator during(&handler);
    handler.addDrawAction(new SDA::fillAll(black));
    handler.flush();
    EXPECT_NE(dynamic_cast<SDA::fillAll*>(during.getNextAction()), nullptr);
    // The iterator was made before the last flush and still holds one action, so the new list was
    // neither swapped in nor appended.
    EXPECT_EQ(during.getNextAction(), nullptr);
    EXPECT_TRUE(test::pumpUntil([&listener] { return listener.calls == 2; }));

    handler.removeDrawActionListener(&listener);
    // Flushes after the removal, so a listener that was still registered would raise the count to
    // 3.
    handler.flush();
    test::pumpMessages(50);
    EXPECT_EQ(listener.calls, 2) << "a removed listener is not told";
}

TEST(DrawActions, RecordingOnAnotherThreadGivesTheSameImage)
{
    // Leaves both the Screen layer and the blurred layer inside it open; the flush at the end
    // closes them on whichever thread does the recording.
    auto record = [](Handler& h)
    {
        h.addDrawAction(new SDA::fillAll(black));
        h.addDrawAction(new SDA::setColour(red));
        h.addDrawAction(new SDA::drawHorizontalLine(5, 10.0f, 40.0f));
        h.beginBlendLayer("Screen", 0.7f);
        h.addDrawAction(new SDA::setColour(juce::Colour(0xff3060a0)));
        h.addDrawAction(new SDA::fillEllipse({ 5.0f, 2.0f, 30.0f, 15.0f }));
        h.beginLayer(false);
        h.addDrawAction(new SDA::fillRect({ 30.0f, 0.0f, 20.0f, 20.0f }));
        h.getCurrentLayer()->addPostAction(new LambdaPost([](LayerEffectContext& c) { c.stackBlur(3); }));
        h.flush();
    };

    Handler here, there;
    record(here);
    std::thread worker([&there, &record] { record(there); });
    // The worker has finished before anything is rendered, so the recording is never read while it
    // is being written. Both pictures are then drawn on the test's own thread.
    worker.join();

    const auto a = renderHandler(here, 60, 20);
    const auto b = renderHandler(there, 60, 20);
    EXPECT_TRUE(sameImages(a, b));
    // Screen can only brighten, so the red of the line keeps its full 255 under the layer. This
    // also rules out two pictures that agree because both are empty.
    EXPECT_EQ(pixelAt(a, 10, 5)[0], 255);
}

TEST(DrawActions, NoiseMapsAreSharedPerSizeAndFlag)
{
    Handler first, second;
    auto& cache = first.getNoiseMapManager();
    // Two separate handlers return the same manager object, so a map made through one is found
    // through the other.
    EXPECT_EQ(&cache, &second.getNoiseMapManager());

    auto& a = cache.getNoiseMap({ 0, 0, 13, 7 }, true);
    // Only width and height choose the map. The area at 5, 5 gets the same object as the one at 0,
    // 0, while one more column or the other flag gives a different one.
    EXPECT_EQ(&a, &cache.getNoiseMap({ 5, 5, 13, 7 }, true));
    EXPECT_NE(&a, &cache.getNoiseMap({ 0, 0, 13, 7 }, false));
    // The first reference is used again after further maps were requested, so adding a map must
    // not move those already handed out.
    EXPECT_NE(&a, &cache.getNoiseMap({ 0, 0, 14, 7 }, true));

    // Monochrome maps are opaque grey.
    const auto c = a.image.getPixelAt(3, 3);
    EXPECT_EQ(c.getAlpha(), 255);
    EXPECT_EQ(c.getRed(), c.getGreen());
    EXPECT_EQ(c.getGreen(), c.getBlue());
}
