// A panel image drawn at another size than its own is resampled once and then copied: what it
// shows must be what drawing it resampled shows, in every context the panels replay into.

#include "scripting/graphics/ScriptedDrawActions.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace
{
namespace SDA = mivo::ScriptedDrawActions;

/** Seeded noise with partly transparent pixels: resampling mixes neighbours of every kind. */
juce::Image noiseImage(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Random random(73);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour((juce::uint8) random.nextInt(256), (juce::uint8) random.nextInt(256),
                                                (juce::uint8) random.nextInt(256), (juce::uint8) (random.nextInt(2) == 0 ? 255 : random.nextInt(256))));

    return image;
}

/** The largest difference of one channel between the two images. */
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = std::max({ largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                 std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
        }
    }

    return largest;
}
} // namespace

TEST(ScaledImageDraw, ShowsWhatDrawingTheImageResampledShowsInEveryContext)
{
    const auto source = noiseImage(300, 180);

    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
        int yOffset;
        juce::AffineTransform context; // what the component's place and the editor's scale add
        float opacity; // replayed as the script's own step
    };

    const Case cases[] = {
        { "wider and lower, in place", { 0, 0, 316, 108 }, 0, {}, 1.0f },
        { "moved by whole pixels", { 12, 7, 316, 108 }, 0, juce::AffineTransform::translation(20.0f, 292.0f), 1.0f },
        { "smaller, a strip's second frame", { 3, 3, 150, 45 }, 90, {}, 1.0f },
        { "half transparent", { 0, 0, 480, 176 }, 0, juce::AffineTransform::translation(262.0f, 92.0f), 0.25f },
        { "under the editor's scale", { 0, 0, 316, 108 }, 0, juce::AffineTransform::scale(2.0f), 1.0f },
        { "under a zoom below one", { 4, 4, 316, 108 }, 0, juce::AffineTransform::scale(0.85f), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto scale = (float) source.getWidth() / c.area.getWidth();
        SDA::drawImage action(source, c.area, scale, c.yOffset);

        juce::Image shown(juce::Image::ARGB, 1000, 700, true, juce::SoftwareImageType());
        juce::Image expected(juce::Image::ARGB, 1000, 700, true, juce::SoftwareImageType());
        shown.clear(shown.getBounds(), juce::Colour(0xff23211e));
        expected.clear(expected.getBounds(), juce::Colour(0xff23211e));

        // Twice: the second draw takes the resampled image made by the first.
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Graphics g(shown);
            g.addTransform(c.context);
            SDA::setOpacity(c.opacity).perform(g);
            action.perform(g);
        }

        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Graphics g(expected);
            g.addTransform(c.context);
            g.setOpacity(c.opacity);
            const auto sourceHeight = (int) (c.area.getHeight() * scale);
            g.drawImage(source, (int) c.area.getX(), (int) c.area.getY(), (int) c.area.getWidth(), (int) c.area.getHeight(), 0,
                        c.yOffset, source.getWidth(), sourceHeight);
        }

        // The resampler steps from where the drawn area starts, in floats, and a translucent
        // pixel is rounded once more when it is kept: a level or two apart over two draws.
        EXPECT_LE(largestDifference(shown, expected), 2);
    }
}

TEST(ScaledImageDraw, AScriptsTransformResamplesAsItDraws)
{
    const auto source = noiseImage(64, 64);
    SDA::drawImage action(source, { 10, 10, 40, 40 }, 64.0f / 40.0f, 0);
    SDA::addTransform rotation(juce::AffineTransform::rotation(0.3f, 50.0f, 50.0f));

    juce::Image shown(juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    juce::Image expected(juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());

    {
        juce::Graphics g(shown);
        rotation.perform(g);
        action.perform(g);
    }

    {
        juce::Graphics g(expected);
        g.addTransform(juce::AffineTransform::rotation(0.3f, 50.0f, 50.0f));
        g.drawImage(source, 10, 10, 40, 40, 0, 0, 64, 64);
    }

    EXPECT_EQ(largestDifference(shown, expected), 0);
}
