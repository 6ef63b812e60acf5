// The analyser drawings on ring buffers: goniometer dots and their square, the oscilloscope's grid
// and waveform, the spectrum's logarithmic grid, each through the display's drawing hooks.

#include "ui/widgets/FFTDisplayBase.h"
#include "ui/widgets/GoniometerBase.h"
#include "ui/widgets/OscilloscopeBase.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mivo;

namespace
{
/** Keeps the hooks a frame called, with the grid and the dot lists by line index. */
struct RecordingAnalyserLaf : public RingBufferComponentBase::DefaultLookAndFeel
{
    // The hooks store what they are given and paint nothing, so a test sees the geometry itself
    // rather than pixels.
    void drawAnalyserBackground(juce::Graphics&, RingBufferComponentBase&, juce::Rectangle<float> a) override
    {
        calls.add("background");
        background = a;
    }

    void drawAnalyserPath(juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override
    {
        calls.add("path");
        path = p;
    }

    void drawGridLines(juce::Graphics&, RingBufferComponentBase&, const juce::RectangleList<float>& r, int index) override
    {
        calls.add("dots" + juce::String(index));
        // The name in `calls` keeps the index as it came, while the array slot is limited to 0..5,
        // so an index out of range shows up in the call list without writing past the array.
        dots[juce::jlimit(0, 5, index)] = r;
    }

    void drawAnalyserGrid(juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override
    {
        calls.add("grid");
        grid = p;
    }

    juce::StringArray calls;
    juce::Rectangle<float> background;
    juce::Path path, grid;
    juce::RectangleList<float> dots[6];
};

/** Lets a test buffer take any size. */
struct AnalyserTestProperties : public SimpleRingBuffer::PropertyObject
{
    // Returning true and leaving the int as it is accepts the requested value unchanged.
    bool validateInt(const juce::Identifier&, int&) const override { return true; }
};

// Builds a two-channel ring filled from end to end with one constant level per channel. The
// property object is set before the resize so that its check is the one in place when the size is
// given, and the change event is sent synchronously, so no message loop has to run.
SimpleRingBuffer::Ptr stereoRing(int numSamples, float left, float right)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setPropertyObject(new AnalyserTestProperties());
    rb->resizeBuffer(2, numSamples);
    juce::AudioSampleBuffer source(2, numSamples);
    source.clear();
    juce::FloatVectorOperations::fill(source.getWritePointer(0), left, numSamples);
    juce::FloatVectorOperations::fill(source.getWritePointer(1), right, numSamples);
    rb->write(source, 0, numSamples);
    rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationSync);
    return rb;
}

/** Where each sub-path of a path starts. */
juce::Array<juce::Point<float>> subPathStarts(const juce::Path& p)
{
    // The points keep the order in which the path was built, which the grid tests rely on when
    // they compare by index. A grid of three separate lines gives three points; line ends and
    // closed shapes add none.
    juce::Array<juce::Point<float>> starts;

    for (juce::Path::Iterator it(p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            starts.add({ it.x1, it.y1 });

    return starts;
}

template <class Display, class Draw>
juce::StringArray framesCalls(Display& d, RecordingAnalyserLaf& laf, Draw draw)
{
    // Only the names are cleared. The recorded path, grid and dots stay from the frame before
    // until a hook overwrites them, so check `calls` to know that a hook ran in this frame.
    laf.calls.clear();
    // A display without a size still gets an image of 1 x 1, as a juce::Image needs at least one
    // pixel each way.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, d.getWidth()), juce::jmax(1, d.getHeight()), true);
    juce::Graphics g(image);
    draw(d, g);
    return laf.calls;
}
} // namespace

TEST(AnalyserDisplays, WithoutABufferTheGoniometerAndOscilloscopeDrawNothingAndTheSpectrumItsBackground)
{
    // Declared before the displays, and so destroyed after them.
    RecordingAnalyserLaf laf;
    GoniometerBase gonio;
    OscilloscopeBase scope;
    FFTDisplayBase fft;

    for (RingBufferComponentBase* d : { (RingBufferComponentBase*) &gonio, (RingBufferComponentBase*) &scope, (RingBufferComponentBase*) &fft })
    {
        d->setSize(200, 100);
        d->setLookAndFeel(&laf);
    }

    // The lambdas are generic so that they receive the concrete display type: each drawing method
    // belongs to one display and can't be reached through the base pointer used in the loops.
    EXPECT_TRUE(framesCalls(gonio, laf, [](auto& d, auto& g) { d.drawGoniometer(g); }).isEmpty());
    EXPECT_TRUE(framesCalls(scope, laf, [](auto& d, auto& g) { d.drawOscilloscope(g); }).isEmpty());
    EXPECT_EQ(framesCalls(fft, laf, [](auto& d, auto& g) { d.drawSpectrum(g); }), juce::StringArray({ "background", "grid" }));

    for (RingBufferComponentBase* d : { (RingBufferComponentBase*) &gonio, (RingBufferComponentBase*) &scope, (RingBufferComponentBase*) &fft })
        d->setLookAndFeel(nullptr);
}

TEST(AnalyserDisplays, SilenceDrawsTheNewestDotsInTheCentreOfTheCentredSquare)
{
    RecordingAnalyserLaf laf;
    GoniometerBase gonio;
    gonio.setSize(200, 100);
    gonio.setLookAndFeel(&laf);
    auto rb = stereoRing(1024, 0.0f, 0.0f);
    gonio.setComplexDataUIBase(rb.get());

    EXPECT_EQ(framesCalls(gonio, laf, [](auto& d, auto& g) { d.drawGoniometer(g); }),
              juce::StringArray({ "grid", "dots0", "dots1", "dots2", "dots3", "dots4", "dots5" }));

    // The square is 100 wide from x = 50: its diagonals, and all 128 dots at its centre.
    EXPECT_EQ(laf.grid.getBounds(), juce::Rectangle<float>(50.0f, 0.0f, 100.0f, 100.0f));
    ASSERT_EQ(laf.dots[0].getNumRectangles(), 128);

    // A dot's top left corner, not its middle, sits on the point: the square starts at x = 50 and
    // its centre is 50 further, so the 2 x 2 dot begins at (100, 50).
    for (auto r : laf.dots[0])
        EXPECT_EQ(r, juce::Rectangle<float>(100.0f, 50.0f, 2.0f, 2.0f));

    // Older frames move through the line indices: the newest list is index 0 each frame.
    EXPECT_EQ(gonio.getCurrentList(), 1);
    framesCalls(gonio, laf, [](auto& d, auto& g) { d.drawGoniometer(g); });
    EXPECT_EQ(gonio.getCurrentList(), 2);
    EXPECT_EQ(laf.dots[5].getNumRectangles(), 128); // the previous frame, now the oldest but one
    gonio.setLookAndFeel(nullptr);
}

TEST(AnalyserDisplays, AMonoBufferDrawsTheGridButNoDotsInsteadOfReadingAMissingChannel)
{
    RecordingAnalyserLaf laf;
    GoniometerBase gonio;
    gonio.setSize(100, 100);
    gonio.setLookAndFeel(&laf);

    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setPropertyObject(new AnalyserTestProperties());
    rb->resizeBuffer(1, 1024);
    rb->writeValue(0.5f, 1024);
    rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationSync);
    gonio.setComplexDataUIBase(rb.get());

    framesCalls(gonio, laf, [](auto& d, auto& g) { d.drawGoniometer(g); });
    EXPECT_TRUE(laf.calls.contains("grid"));
    // Holds both when the hook gets an empty list and when it isn't called, so the direct
    // `createDots` call below checks the one-channel case on its own.
    EXPECT_EQ(laf.dots[0].getNumRectangles(), 0);
    EXPECT_TRUE(GoniometerBase::createDots(rb->getReadBuffer(), { 0, 0, 100, 100 }).isEmpty());
    gonio.setLookAndFeel(nullptr);
}

TEST(AnalyserDisplays, SamplePairsMoveSidewaysByTheirDifferenceAndUpByTheirSum)
{
    struct Case
    {
        float left, right, x, y;
    };

    // Equal channels leave x at the middle and opposite channels leave y there. As y grows
    // downwards, a positive sum lies above the middle. Left alone at 0.25 moves the point by 12.5
    // both to the left and up, from (50, 50) to (37.5, 37.5).
    for (auto c : { Case { 0.0f, 0.0f, 50.0f, 50.0f }, Case { 1.0f, 1.0f, 50.0f, 0.0f }, Case { -1.0f, -1.0f, 50.0f, 100.0f },
                    Case { 1.0f, -1.0f, 0.0f, 50.0f }, Case { -1.0f, 1.0f, 100.0f, 50.0f }, Case { 0.25f, 0.0f, 37.5f, 37.5f } })
    {
        const auto p = GoniometerBase::getGoniometerPoint(c.left, c.right, 100.0f);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.left << " " << c.right;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.left << " " << c.right;
    }
}

// Ring buffers hold whatever passed through: samples past full scale (infinities among them) lie
// on the square's edge, and a pair holding NaN gets no dot.
TEST(AnalyserDisplays, GoniometerDotsStayInTheirSquareWhateverTheSamples)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float left, right, x, y;
    };

    // Each pair must land where its full-scale counterpart does: 4, 4 like 1, 1 and inf, -inf like
    // 1, -1. The samples have to be limited before they are combined, since inf + -inf is NaN and
    // has no place to be clamped to.
    for (auto c : { Case { 4.0f, 4.0f, 50.0f, 0.0f }, Case { inf, -inf, 0.0f, 50.0f }, Case { -1e30f, -1e30f, 50.0f, 100.0f },
                    Case { -inf, 1e30f, 100.0f, 50.0f } })
    {
        const auto p = GoniometerBase::getGoniometerPoint(c.left, c.right, 100.0f);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.left << " " << c.right;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.left << " " << c.right;
    }

    // The dots read every second sample: the first half of them find NaN in one channel.
    juce::AudioSampleBuffer samples(2, 2 * GoniometerBase::numDots);

    // Even indices are the ones read. Below `numDots` they alternate between NaN on the left (i %
    // 4 == 0) and NaN on the right (i % 4 == 2), so that half yields no dots and `numDots / 2`
    // remain from the rest, whose samples are all far past full scale.
    for (int i = 0; i < samples.getNumSamples(); ++i)
    {
        const bool first = i < GoniometerBase::numDots;
        samples.setSample(0, i, first && i % 4 == 0 ? nan : 1e30f);
        samples.setSample(1, i, first && i % 4 == 2 ? nan : -inf);
    }

    const auto dots = GoniometerBase::createDots(samples, { 10, 10, 100, 100 });
    EXPECT_EQ(dots.getNumRectangles(), GoniometerBase::numDots / 2);
    // The square ends at 110, but a dot on its far edge reaches 2 further, hence 102 instead of
    // 100.
    EXPECT_TRUE(juce::Rectangle<float>(10.0f, 10.0f, 102.0f, 102.0f).contains(dots.getBounds())) << dots.getBounds().toString();
}

TEST(AnalyserDisplays, TheOscilloscopeGridAndItsWaveformFillTheDisplay)
{
    RecordingAnalyserLaf laf;
    OscilloscopeBase scope;
    scope.setSize(120, 100);
    scope.setLookAndFeel(&laf);
    auto rb = stereoRing(1024, 0.5f, 0.5f);
    scope.setComplexDataUIBase(rb.get());

    EXPECT_EQ(framesCalls(scope, laf, [](auto& d, auto& g) { d.drawOscilloscope(g); }), juce::StringArray({ "background", "grid", "path" }));
    EXPECT_EQ(laf.background, juce::Rectangle<float>(0.0f, 0.0f, 120.0f, 100.0f));

    juce::Array<float> ys;

    for (auto p : subPathStarts(laf.grid))
        ys.add(p.y);

    // The sub-paths come as the quarter lines first and the middle line last; the comparison
    // includes that order.
    EXPECT_EQ(ys, juce::Array<float>({ 25.0f, 75.0f, 50.0f }));
    // The grid keeps 2 pixels free on either side, 2 to 118 of 120, while the waveform uses the
    // full width.
    EXPECT_EQ(laf.grid.getBounds().getX(), 2.0f);
    EXPECT_EQ(laf.grid.getBounds().getRight(), 118.0f);
    EXPECT_NEAR(laf.path.getBounds().getWidth(), 120.0f, 1e-3f);

    // The waveform alone: no background, no grid.
    juce::AudioSampleBuffer other(1, 64);
    EXPECT_EQ(framesCalls(scope, laf, [&other](auto& d, auto& g) { d.drawWaveform(g, other); }), juce::StringArray({ "path" }));
    scope.setLookAndFeel(nullptr);
}

TEST(AnalyserDisplays, TheSpectrumGridLiesOnALogarithmicAxisOfAFactorOfAThousand)
{
    RecordingAnalyserLaf laf;
    FFTDisplayBase fft;
    fft.setSize(205, 80);
    fft.setLookAndFeel(&laf);
    auto rb = stereoRing(1024, 0.5f, 0.5f);
    fft.setComplexDataUIBase(rb.get());

    // With a buffer connected, the path follows the background and grid that are drawn without
    // one.
    EXPECT_EQ(framesCalls(fft, laf, [](auto& d, auto& g) { d.drawSpectrum(g); }), juce::StringArray({ "background", "grid", "path" }));

    juce::Array<float> xs;

    for (auto p : subPathStarts(laf.grid))
        xs.add(p.x);

    ASSERT_EQ(xs.size(), 3);
    // The axis is 205 - 5 = 200 wide and starts at 2.5. The lines stand for the ratios 5, 50 and
    // 500 of 1000, so the first lies at 0.233 * 200 + 2.5, about 49.1, and each further factor of
    // ten adds 200 / 3.
    EXPECT_NEAR(xs[0], std::log(5.0f) / std::log(1000.0f) * 200.0f + 2.5f, 1e-3f);
    EXPECT_NEAR(xs[1], 2.5f + 200.0f * (std::log(50.0f) / std::log(1000.0f)), 1e-3f);
    EXPECT_NEAR(xs[2], 2.5f + 200.0f * (std::log(500.0f) / std::log(1000.0f)), 1e-3f);
    EXPECT_EQ(laf.grid.getBounds().getHeight(), 80.0f);

    // The spectrum path spans the display's height.
    EXPECT_NEAR(laf.path.getBounds().getY(), 0.0f, 1e-3f);
    EXPECT_NEAR(laf.path.getBounds().getBottom(), 80.0f, 1e-3f);
    fft.setLookAndFeel(nullptr);
}
