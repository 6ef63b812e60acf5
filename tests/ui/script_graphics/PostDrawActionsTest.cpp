/*
 * Renders small images through a draw-action handler and checks the pixels that post effects leave
 * behind. Most tests go through layerWith, which fills a 16 by 12 layer, may add a pattern,
 * attaches one effect, flushes and renders. Uniform fills allow exact byte checks, while blurring
 * and sharpening are judged by comparing whole images of the patterned layer. The last test skips
 * layers: it adds noise records straight to the handler and compares the result with the shared
 * noise map.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/ScriptedPostDrawActions.h"
#include "ui/DrawActionTestHelpers.h"

#include <limits>

using namespace mivo;
using namespace mivo::DrawActions;
namespace SDA = mivo::ScriptedDrawActions;
namespace Post = mivo::ScriptedPostDrawActions;

namespace
{
using namespace mivo::test;

/** A layer filled with one colour (or a pattern), then the effect. */
juce::Image layerWith(PostActionBase* effect, juce::Colour fill, bool pattern = false)
{
    Handler handler;
    handler.beginLayer(false);
    handler.addDrawAction(new SDA::fillAll(fill));

    if (pattern)
    {
        handler.addDrawAction(new SDA::setColour(juce::Colours::yellow));
        handler.addDrawAction(new SDA::fillRect({ 3.0f, 2.0f, 4.0f, 5.0f }));
        handler.addDrawAction(new SDA::setColour(juce::Colours::blue));
        handler.addDrawAction(new SDA::drawLine(0.0f, 11.0f, 15.0f, 0.0f, 1.5f));
    }

    // The effect attaches to whichever layer is current, so this has to follow beginLayer and come
    // before flush, after which the render reads the records.
    handler.getCurrentLayer()->addPostAction(effect);
    handler.flush();
    return renderHandler(handler, 16, 12);
}

} // namespace

TEST(PostDrawActions, EffectsOnAUniformLayer)
{
    // The effect is held as a factory and not as a pointer, so each one is created only when its
    // case runs and is handed to exactly one layer.
    struct Case
    {
        const char* name;
        std::function<PostActionBase*()> make;
        juce::uint32 fill;
        Rgba expected;
    };

    // Expected bytes depend on rounding. Desaturate takes a third of each channel before adding:
    // 100, 100, 101 gives 33 + 33 + 33 = 99, not 100. Saturation 0 weighs red by 0.299, and 255 *
    // 0.299 = 76.2 becomes 76. Gamma 0 raises each channel to the power 0, which is 1, hence
    // white.
    const Case cases[] = {
        { "desaturate red", [] { return new Post::desaturate(); }, 0xffff0000, { 85, 85, 85, 255 } },
        { "desaturate thirds", [] { return new Post::desaturate(); }, 0xff646465, { 99, 99, 99, 255 } },
        { "sepia white", [] { return new Post::applySepia(); }, 0xffffffff, { 255, 255, 238, 255 } },
        { "sepia black", [] { return new Post::applySepia(); }, 0xff000000, { 0, 0, 0, 255 } },
        { "gamma 1", [] { return new Post::applyGamma(1.0f); }, 0xff204060, { 0x20, 0x40, 0x60, 255 } },
        { "gamma NaN counts as 0", [] { return new Post::applyGamma(std::numeric_limits<float>::quiet_NaN()); },
          0xff204060, { 255, 255, 255, 255 } },
        { "gradient map of black", [] { return new Post::applyGradientMap(juce::Colour(0xff102030), juce::Colours::white); },
          0xff000000, { 0x10, 0x20, 0x30, 255 } },
        { "HSL saturation 0", [] { return new Post::applyHSL(0.0f, 0.0f, 0.0f); }, 0xffff0000, { 76, 76, 76, 255 } },
        { "HSL with NaN hue", [] { return new Post::applyHSL(std::numeric_limits<float>::quiet_NaN(), 100.0f, 0.0f); },
          0xffff0000, { 255, 0, 0, 255 } },
        { "vignette does nothing", [] { return new Post::applyVignette(1.0f, 0.5f, 0.5f); }, 0xff336699, { 0x33, 0x66, 0x99, 255 } },
        { "sharpen a uniform layer", [] { return new Post::applySharpness(3); }, 0xff336699, { 0x33, 0x66, 0x99, 255 } },
        { "mask of an empty path", [] { return new Post::applyMask({}, false); }, 0xff336699, { 0, 0, 0, 0 } },
        { "inverted mask of an empty path", [] { return new Post::applyMask({}, true); }, 0xff336699, { 0x33, 0x66, 0x99, 255 } },
    };

    for (const auto& c : cases)
    {
        const auto image = layerWith(c.make(), juce::Colour(c.fill));
        EXPECT_EQ(pixelAt(image, 8, 6), c.expected) << c.name;
        // The corner is checked as well as the middle, because a kernel that read beyond the image
        // edge would change the corner of a uniform layer first.
        EXPECT_EQ(pixelAt(image, 0, 0), c.expected) << c.name;
    }
}

TEST(PostDrawActions, BlursAndSharpness)
{
    // The reference also carries a post action, one that leaves pixels alone, so both sides of
    // each comparison take the same layer route.
    const auto plain = layerWith(new Post::applyVignette(0.0f, 0.0f, 0.0f), juce::Colours::black, true);

    // An amount of 0 has to be an exact identity for all three effects.
    EXPECT_TRUE(sameImages(layerWith(new Post::guassianBlur(0), juce::Colours::black, true), plain));
    EXPECT_TRUE(sameImages(layerWith(new Post::boxBlur(0), juce::Colours::black, true), plain));
    EXPECT_TRUE(sameImages(layerWith(new Post::applySharpness(0), juce::Colours::black, true), plain));

    const auto gauss = layerWith(new Post::guassianBlur(6), juce::Colours::black, true);
    EXPECT_TRUE(sameImages(gauss, layerWith(new Post::boxBlur(6), juce::Colours::black, true)));
    // Without this check the equality above would also hold if both blurs did nothing at all.
    EXPECT_FALSE(sameImages(gauss, plain));

    // Amounts 1 and 2 have to give the same image, so the smallest blur step covers both.
    EXPECT_TRUE(sameImages(layerWith(new Post::guassianBlur(1), juce::Colours::black, true),
                           layerWith(new Post::guassianBlur(2), juce::Colours::black, true)));

    // A negative amount is neither ignored nor clamped to 0: it still alters the image.
    EXPECT_FALSE(sameImages(layerWith(new Post::applySharpness(-2), juce::Colours::black, true), plain));
}

TEST(PostDrawActions, MaskedLayerKeepsTheInsideOfThePath)
{
    // The path covers the left half of the 16 pixel wide layer. The probes at x = 2 and x = 12 lie
    // well away from the edge at x = 8, so antialiasing there can't affect them.
    juce::Path left;
    left.addRectangle(0.0f, 0.0f, 8.0f, 12.0f);

    const auto kept = layerWith(new Post::applyMask(left, false), juce::Colours::red);
    EXPECT_EQ(pixelAt(kept, 2, 6), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(kept, 12, 6), (Rgba { 0, 0, 0, 0 }));

    const auto inverted = layerWith(new Post::applyMask(left, true), juce::Colours::red);
    EXPECT_EQ(pixelAt(inverted, 2, 6), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ(pixelAt(inverted, 12, 6), (Rgba { 255, 0, 0, 255 }));
}

TEST(PostDrawActions, NoiseAlphaAndCache)
{
    struct Case { float alpha; int byte; };
    // Alpha is clamped to 0..1, scaled to 255 and rounded: 0.5 gives 127.5 and so 128, 0.25 gives
    // 63.75 and so 64. NaN has to end as 0.
    const Case cases[] = { { 0.5f, 128 }, { 1.0f, 255 }, { 1.2f, 255 }, { -0.5f, 0 }, { 0.0f, 0 },
                           { 0.25f, 64 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };

    for (const auto& c : cases)
        EXPECT_EQ(NoiseMapManager::getNoiseAlpha(c.alpha), c.byte) << c.alpha;

    Handler handler;
    auto maps = handler.getSharedNoiseMapManager();
    const juce::Rectangle<int> area(0, 0, 37, 11);
    // The map is requested before the count is taken, so the count already includes it and any
    // extra map made by the records would show.
    auto& map = maps->getNoiseMap(area, true);
    const int before = maps->getNumNoiseMaps();

    handler.addDrawAction(new Post::addNoise(maps, 1.0f, 1.0f, area, true));
    // Only the position differs; the size stays 37 by 11, so this record has to find the same map.
    handler.addDrawAction(new Post::addNoise(maps, 1.0f, 1.0f, area.translated(3, 1), true));
    handler.flush();
    const auto image = renderHandler(handler, 60, 20);
    EXPECT_EQ(maps->getNumNoiseMaps(), before) << "equal size and flag share one noise image";

    // The second record covers the first from (3, 1) on; at full alpha the map shows as it is.
    EXPECT_EQ(image.getPixelAt(1, 0), map.image.getPixelAt(1, 0));
    // The second record starts at (3, 1), so image pixel (10, 5) shows map pixel (10 - 3, 5 - 1) =
    // (7, 4).
    EXPECT_EQ(image.getPixelAt(10, 5), map.image.getPixelAt(7, 4));
    // The second area ends at x = 3 + 37 = 40, so x = 45 lies outside both records and stays
    // transparent.
    EXPECT_EQ(image.getPixelAt(45, 5).getAlpha(), 0);
}
