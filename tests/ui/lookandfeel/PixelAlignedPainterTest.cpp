#include "ui/lookandfeel/PixelAlignedPainter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct Painted : public juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colours::white);
        drawing(g, *this);
    }

    std::function<void(juce::Graphics&, juce::Component&)> drawing;
};

// A child at an odd position and scaled by 2 inside a 100 x 100 top-level component: its
// coordinates fall between physical pixels unless they are snapped.
struct Scene
{
    Scene()
    {
        top.setBounds(0, 0, 100, 100);
        top.addAndMakeVisible(child);
        child.setBounds(3, 5, 40, 40);
        child.setTransform(juce::AffineTransform::scale(2.0f));
    }

    juce::Image render() { return top.createComponentSnapshot(top.getLocalBounds(), true, 1.0f); }

    juce::Component top;
    Painted child;
};

struct Coverage
{
    int opaque = 0, partial = 0;
};

Coverage measure(const juce::Image& image)
{
    Coverage c;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto a = image.getPixelAt(x, y).getAlpha();
            c.opaque += a == 255 ? 1 : 0;
            c.partial += (a > 0 && a < 255) ? 1 : 0;
        }

    return c;
}

TEST(PixelAlignedPainter, SnapsToWholePixelsOfTheTopLevelComponent)
{
    Scene s;
    juce::Image image(juce::Image::ARGB, 1, 1, true);
    juce::Graphics g(image);
    mivo::PixelAlignedPainter p(g, s.child);
    EXPECT_FLOAT_EQ(p.getSnapStep(), 1.0f);

    for (float v : { 0.0f, 0.3f, 7.26f, 12.74f, 33.3f })
    {
        const auto topX = s.top.getLocalPoint(&s.child, juce::Point<float>(p.snapX(v), 0.0f)).x;
        const auto topY = s.top.getLocalPoint(&s.child, juce::Point<float>(0.0f, p.snapY(v))).y;
        EXPECT_FLOAT_EQ(topX, std::round(topX)) << v;
        EXPECT_FLOAT_EQ(topY, std::round(topY)) << v;
        EXPECT_NEAR(p.snapX(v), v, 0.25f + 1.0e-5f); // half a physical pixel in child units
    }
}

TEST(PixelAlignedPainter, LinesAndRectanglesAreCrisp)
{
    const std::function<void(mivo::PixelAlignedPainter&)> drawings[] = {
        [](auto& p) { p.drawHorizontalLine(7.3f, 2.2f, 30.7f); },
        [](auto& p) { p.drawVerticalLine(11.1f, 1.4f, 20.9f); },
        [](auto& p) { p.drawRect({ 2.3f, 3.1f, 20.2f, 10.9f }); },
        [](auto& p) { p.fillRect({ 4.3f, 6.1f, 10.2f, 5.9f }); },
    };

    for (auto& d : drawings)
    {
        Scene s;
        // Half a child unit is one physical pixel.
        s.child.drawing = [&](juce::Graphics& g, juce::Component& c)
        {
            mivo::PixelAlignedPainter p(g, c, 0.5f);
            d(p);
        };

        const auto coverage = measure(s.render());
        EXPECT_GT(coverage.opaque, 10);
        EXPECT_EQ(coverage.partial, 0);
    }

    // The same line unsnapped is smeared over partly covered pixels.
    Scene s;
    s.child.drawing = [](juce::Graphics& g, juce::Component&) { g.fillRect(2.2f, 7.3f, 28.5f, 0.5f); };
    EXPECT_GT(measure(s.render()).partial, 0);
}

TEST(PixelAlignedPainter, OutlineWithUnusableStepFallsBackToPlainRectangle)
{
    Scene s;
    s.child.drawing = [](juce::Graphics& g, juce::Component& c)
    {
        mivo::PixelAlignedPainter p(g, c, 3.0f);
        p.setSnapStep(0.0f); // every snapped edge is not a number
        p.drawRect({ 2.0f, 2.0f, 20.0f, 20.0f });
    };

    const auto image = s.render();
    // A 1-unit outline (2 physical pixels) at child x = 2: top-level x = 3 * 2 + 4 = 10.
    EXPECT_EQ(image.getPixelAt(10, 30).getAlpha(), 255);
    EXPECT_EQ(image.getPixelAt(11, 30).getAlpha(), 255);
    EXPECT_EQ(image.getPixelAt(12, 30).getAlpha(), 0);
}
} // namespace
