/*
 * Feeds known sample data into MivoAudioThumbnail through setBuffer or setReader and checks the
 * path, curve, bars, spectrogram or painted pixels that come out. Synthetic buffers give values
 * that can be computed by hand, and a made-up reader reports what the background thread did
 * through static counters. Small data, or a raised multithreadThreshold, is built inside the call,
 * so results can be checked at once; larger data needs the message loop pumped first. In curve
 * mode the path and bars appear when the component is painted, so those tests take a snapshot
 * before looking at them.
 */
#include "common/TestHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "ui/widgets/MivoAudioThumbnail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

using namespace mivo;

namespace
{
// Fills a buffer with f(0) to f(n - 1) and hands it over as a var. The var takes its own reference
// to the ref-counted buffer, so the samples outlive the local pointer. f is called only during
// this function, so callers may capture locals by reference.
juce::var makeBuffer(int n, std::function<float(int)> f)
{
    juce::VariantBuffer::Ptr b = new juce::VariantBuffer(n);
    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = f(i);
    return juce::var(b.get());
}

// Peaks at 0.8 rather than 1, which lets a test tell a waveform scaled to fill the height from one
// drawn at full scale. One period is about 126 samples, so 1000 samples hold several full swings.
float sine(int i)
{
    return 0.8f * std::sin((float) i * 0.05f);
}

/** A float reader that makes up a sine and can be slowed down, counting its reads. */
struct SlowReader : public juce::AudioFormatReader
{
    // No input stream is passed because the samples are computed. The format fields are normally
    // filled in by a real format's parser, so they are set by hand here.
    SlowReader(juce::int64 length, int channels, int delayMs) : juce::AudioFormatReader(nullptr, "slow"), delay(delayMs)
    {
        sampleRate = 44100.0;
        bitsPerSample = 32;
        // With this flag set, the int pointers given to readSamples point at float storage, which
        // is why that method casts them before writing.
        usesFloatingPointData = true;
        lengthInSamples = length;
        numChannels = (unsigned int) channels;
    }

    ~SlowReader() override { deleted = true; }

    // Runs on the thread that does the reading, so what it records goes into atomics. Each channel
    // gets the sine of its absolute file position, start + i, so a chunk stored at the wrong place
    // shows up as a wrong value. Null entries in dest mark channels the caller does not want and
    // are skipped.
    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        ++reads;
        largestRead = juce::jmax(largestRead.load(), num);

        if (delay > 0)
            juce::Thread::sleep(delay);

        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < num; ++i)
                    reinterpret_cast<float*>(dest[c])[offset + i] = sine((int) (start + i));

        return true;
    }

    int delay;
    // Static because the thumbnail takes ownership of the reader, leaving the test no object to
    // ask, and because the results must outlive it. The values carry over from one test to the
    // next, so a test resets those it relies on first.
    static inline std::atomic<int> reads{ 0 }, largestRead{ 0 };
    static inline std::atomic<bool> deleted{ false };
};

// Pumps messages until a path has arrived and no build is running, or returns false at the
// timeout. It suits the default display mode; in curve mode the path stays empty until a paint, so
// this would simply time out.
bool waitUntilBuilt(MivoAudioThumbnail& t, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        mivo::test::pumpMessages(10);

        if (! t.isBuilding() && ! t.getWaveformPath(true).isEmpty())
            return true;
    }

    return false;
}
} // namespace

// The two larger cases sit on either side of the default threshold: 44099 samples are built inside
// setBuffer, 44100 go to the thread. An empty thread name in a case stands for a build on the
// calling thread.
TEST(MivoAudioThumbnail, SmallDataBuildsAtOnceLargeDataOnTheGeneratorThread)
{
    struct Case
    {
        int numSamples;
        const char* thread;
    };

    for (auto c : { Case{ 1000, "" }, Case{ 44099, "" }, Case{ 44100, "Thumbnail Generator" } })
    {
        MivoAudioThumbnail t;
        t.setSize(500, 100);
        t.setBuffer(makeBuffer(c.numSamples, sine), {}, 44100.0);

        // Must be read before any messages are pumped, since pumping would let a threaded result
        // arrive and hide the difference.
        const bool immediately = ! t.getWaveformPath(true).isEmpty();
        EXPECT_EQ(immediately, juce::String(c.thread).isEmpty()) << c.numSamples;
        ASSERT_TRUE(waitUntilBuilt(t)) << c.numSamples;
        EXPECT_EQ(t.getLastBuildThreadName(), juce::String(c.thread)) << c.numSamples;

        // Mono fills the whole height and width.
        const auto bounds = t.getWaveformPath(true).getBounds();
        EXPECT_NEAR(bounds.getX(), 0.0f, 0.01f);
        EXPECT_NEAR(bounds.getRight(), 500.0f, 0.01f);
        // The sine reaches only 0.8, yet the path touches 0 and 100: this display mode stretches
        // the data's own range over the full height.
        EXPECT_NEAR(bounds.getY(), 0.0f, 0.01f);
        EXPECT_NEAR(bounds.getBottom(), 100.0f, 0.01f);
        EXPECT_NEAR(t.getTotalLength(), c.numSamples / 44100.0, 1e-9);
    }
}

TEST(MivoAudioThumbnail, ConstantDataIsAFlatLineAndStereoSplitsTheHeight)
{
    MivoAudioThumbnail t;
    t.setSize(400, 80);
    t.setBuffer(makeBuffer(1000, [](int) { return 0.3f; }), {}, 44100.0);

    const auto flat = t.getWaveformPath(true).getBounds();
    // A constant has no range to stretch, so it is drawn on the centre line whatever its value:
    // 0.3 lands at 40 in a height of 80, and the division by a zero range must not leak into the
    // bounds.
    EXPECT_EQ(flat.getHeight(), 0.0f);
    EXPECT_EQ(flat.getY(), 40.0f);
    EXPECT_EQ(flat.getWidth(), 400.0f);

    // With two channels each gets half of the 80 pixels: the left from 0 to 40, the right from 40
    // to 80.
    t.setBuffer(makeBuffer(1000, sine), makeBuffer(1000, [](int i) { return -sine(i); }));
    EXPECT_NEAR(t.getWaveformPath(true).getBounds().getBottom(), 40.0f, 0.01f);
    EXPECT_NEAR(t.getWaveformPath(false).getBounds().getY(), 40.0f, 0.01f);
    EXPECT_NEAR(t.getWaveformPath(false).getBounds().getBottom(), 80.0f, 0.01f);
}

// The answer is the sample on the near side of the sign change, seen from the start index. In {
// 0.5, 0.1, -0.8 } from 0 it is 1, the last positive sample; in { -0.9, -0.2, 0.1, 0.4 } from 3
// the search goes backwards and stops at 2. In the five-sample case both 1 and 3 are one step from
// index 2, and the later one is expected. With no crossing, an index past the end or no data, the
// index comes back unchanged.
TEST(MivoAudioThumbnail, NearestZeroCrossing)
{
    struct Case
    {
        std::vector<float> data;
        int index, expected;
    };

    for (const auto& c : { Case{ { 0.5f, 0.1f, -0.8f }, 0, 1 }, Case{ { 0.5f, 0.6f, 0.7f }, 1, 1 },
                           Case{ { -0.9f, -0.2f, 0.1f, 0.4f }, 3, 2 }, Case{ { 0.5f, -0.1f, -0.2f, -0.3f, 0.9f }, 2, 3 },
                           Case{ { 0.5f, 0.1f }, 7, 7 } })
    {
        MivoAudioThumbnail t;
        t.setBuffer(makeBuffer((int) c.data.size(), [&](int i) { return c.data[(size_t) i]; }), {});
        EXPECT_EQ(t.getNearestZeroCrossing(c.index), c.expected) << c.index;
    }

    MivoAudioThumbnail empty;
    EXPECT_EQ(empty.getNearestZeroCrossing(3), 3);
}

TEST(MivoAudioThumbnail, ReadsFilesInChunksOnItsThread)
{
    SlowReader::reads = 0;
    SlowReader::largestRead = 0;

    MivoAudioThumbnail t;
    t.setSize(500, 100);
    juce::var readLeft, readRight;
    t.onBufferRead = [&](juce::var l, juce::var r) { readLeft = l; readRight = r; };

    t.setReader(std::make_unique<SlowReader>(300000, 2, 0));
    ASSERT_TRUE(waitUntilBuilt(t));
    // Gives the message loop another turn so that a callback still queued behind the finished
    // build can deliver the buffers.
    mivo::test::pumpMessages(20);

    EXPECT_EQ(t.getLastBuildThreadName(), "Thumbnail Generator");
    EXPECT_LE(SlowReader::largestRead.load(), MivoAudioThumbnail::readChunkSize);
    // Integer division rounds down, so a shorter last chunk is allowed for but not demanded.
    EXPECT_GE(SlowReader::reads.load(), 300000 / MivoAudioThumbnail::readChunkSize);

    auto* l = dynamic_cast<juce::VariantBuffer*>(readLeft.getObject());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->getSize(), 300000);
    // A position deep inside the file checks that the chunks were joined at the right offsets, not
    // just that the total size fits.
    EXPECT_FLOAT_EQ(l->getReadPointer()[123456], sine(123456));
    EXPECT_TRUE(readRight.isObject());
    // The rate comes from the reader here, as setReader is given none: 300000 / 44100 is about 6.8
    // seconds.
    EXPECT_NEAR(t.getTotalLength(), 300000 / 44100.0, 1e-9);
}

// Destroying the thumbnail in the middle of a read must wait for the current chunk only, then let
// the thread leave and free its reader.
TEST(MivoAudioThumbnail, DestructionStopsAReadBetweenChunksWithoutAKill)
{
    SlowReader::reads = 0;
    SlowReader::deleted = false;

    auto t = std::make_unique<MivoAudioThumbnail>();
    t->setSize(500, 100);
    // 40 chunks of 100 ms each: a whole read would take four seconds.
    t->setReader(std::make_unique<SlowReader>(40 * MivoAudioThumbnail::readChunkSize, 1, 100));

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    // Waits until the thread is inside its first read. Destroying the thumbnail earlier could pass
    // without a read ever being interrupted.
    while (SlowReader::reads.load() == 0 && juce::Time::getMillisecondCounter() < end)
        mivo::test::pumpMessages(5);

    ASSERT_GT(SlowReader::reads.load(), 0);

    const auto before = juce::Time::getMillisecondCounter();
    t.reset();
    const auto waited = juce::Time::getMillisecondCounter() - before;

    // One chunk takes 100 ms, so a second leaves ample slack while staying far below the four
    // seconds of a complete read.
    EXPECT_LT(waited, 1000u);
    EXPECT_LT(SlowReader::reads.load(), 40);
    EXPECT_TRUE(SlowReader::deleted.load()); // the thread ended normally and released the reader
}

TEST(MivoAudioThumbnail, PaintsTheWaveformInTheFillColour)
{
    juce::Component window;
    MivoAudioThumbnail t;
    window.setSize(200, 100);
    window.addAndMakeVisible(t);
    t.setBounds(window.getLocalBounds());
    t.setColour(MivoAudioThumbnail::bgColour, juce::Colours::black);
    t.setColour(MivoAudioThumbnail::fillColour, juce::Colours::red);
    t.setColour(MivoAudioThumbnail::outlineColour, juce::Colours::transparentBlack);
    // At 2000 samples over 200 pixels each column covers ten samples that alternate between 0.9
    // and -0.9, so the waveform is a solid block and the centre pixel is sure to be filled. The
    // transparent outline keeps a second colour out of it.
    t.setBuffer(makeBuffer(2000, [](int i) { return i % 2 == 0 ? 0.9f : -0.9f; }), {});
    window.addToDesktop(0);
    window.setVisible(true);
    mivo::test::pumpMessages(50);

    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(100, 50).getRed(), 255);
    EXPECT_EQ(image.getPixelAt(100, 50).getGreen(), 0);

    // Disabled margins are drawn at a lower alpha.
    t.setDisabledMargins(50, 50);
    mivo::test::pumpMessages(30);
    const auto margins = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    // On a black background a lower alpha shows as less red. x = 10 lies in the left margin of 50,
    // x = 100 between the two margins.
    EXPECT_LT(margins.getPixelAt(10, 50).getRed(), 255);
    EXPECT_EQ(margins.getPixelAt(100, 50).getRed(), 255);

    juce::AudioSampleBuffer silence(2, 100);
    silence.clear();
    auto preview = MivoAudioThumbnail::createPreviewImage(silence, 300);
    EXPECT_EQ(preview.getWidth(), 300);
    EXPECT_EQ(preview.getHeight(), 150);
}

namespace
{
/** Mode 1 on a thumbnail of the given width, built at once. */
void useCurveMode(MivoAudioThumbnail& t, int width, int height)
{
    t.options.displayMode = 1;
    t.options.multithreadThreshold = std::numeric_limits<int>::max();
    t.setSize(width, height);
}

/** What one curve point holds: the larger magnitude, or maximum and minimum in turn. */
float expectedPoint(const std::function<float(int)>& f, int n, int step, int span, int index)
{
    float lo = 1e9f, hi = -1e9f;

    for (int i = index * step; i < juce::jmin(n, index * step + span); ++i)
    {
        lo = juce::jmin(lo, f(i));
        hi = juce::jmax(hi, f(i));
    }

    if (step > 9)
        return index % 2 == 0 ? hi : lo;

    return std::abs(hi) > std::abs(lo) ? hi : lo;
}
} // namespace

TEST(MivoAudioThumbnail, CurveModeDownsamplesOnePointPerStep)
{
    struct Case
    {
        int numSamples, width;
        bool bars;
        int step, span, points;
    };

    auto noise = [](int i) { return 0.9f * std::sin((float) i * 0.37f) * std::cos((float) i * 0.011f); };

    // The step follows from samples per pixel. 1000 over 500 gives 2, and 5000 gives 10, enough
    // for alternating maxima and minima. 20000 gives 40 per pixel, which switches to bars: two
    // points per pixel, hence step 20 and 1000 points, each looking at a full 40 samples. 300
    // samples are fewer than the pixels, so the step stays at 1 and there are 300 points.
    for (auto c : { Case{ 1000, 500, false, 2, 2, 500 }, Case{ 5000, 500, false, 10, 10, 500 },
                    Case{ 20000, 500, true, 20, 40, 1000 }, Case{ 300, 500, false, 1, 1, 300 } })
    {
        MivoAudioThumbnail t;
        useCurveMode(t, c.width, 100);
        t.setBuffer(makeBuffer(c.numSamples, noise), {}, 44100.0);

        const auto curve = t.getCurve();
        ASSERT_EQ(curve.getNumChannels(), 1) << c.numSamples;
        ASSERT_EQ(curve.getNumSamples(), c.points) << c.numSamples;
        EXPECT_EQ(t.options.useRectList, c.bars) << c.numSamples;
        EXPECT_TRUE(t.getWaveformPath(true).isEmpty()) << "the path is made when painted";

        for (int k = 0; k < c.points; ++k)
            ASSERT_FLOAT_EQ(curve.getSample(0, k), expectedPoint(noise, c.numSamples, c.step, c.span, k))
                << c.numSamples << " point " << k;
    }
}

TEST(MivoAudioThumbnail, CurveModeKeepsStereoInTwoChannelsAndClipsAtOne)
{
    MivoAudioThumbnail t;
    useCurveMode(t, 100, 100);
    t.setBuffer(makeBuffer(200, [](int) { return 3.0f; }), makeBuffer(200, [](int i) { return -0.001f * (float) i; }));

    const auto curve = t.getCurve();
    ASSERT_EQ(curve.getNumChannels(), 2);
    ASSERT_EQ(curve.getNumSamples(), 100);
    EXPECT_EQ(curve.getSample(0, 10), 1.0f);
    // Two samples per point: point 10 covers samples 20 and 21, and -0.021 has the larger
    // magnitude. Its sign survives.
    EXPECT_FLOAT_EQ(curve.getSample(1, 10), -0.021f);

    t.clear();
    EXPECT_EQ(t.getCurve().getNumSamples(), 0);
}

TEST(MivoAudioThumbnail, CurveModePaintsAPathOfTheVisibleCurve)
{
    MivoAudioThumbnail t;
    useCurveMode(t, 500, 100);
    t.setColour(MivoAudioThumbnail::bgColour, juce::Colours::white);
    t.setBuffer(makeBuffer(1000, [](int) { return 0.5f; }), {}, 44100.0);
    // The snapshot is taken for its side effect: painting is what makes the path.
    t.createComponentSnapshot(t.getLocalBounds(), true, 1.0f);

    const auto path = t.getWaveformPath(true);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NEAR(path.getBounds().getX(), 0.0f, 0.01f);
    EXPECT_NEAR(path.getBounds().getRight(), 500.0f, 0.01f);

    // The full range is kept: half a full scale sits a quarter down, not at the edge.
    int lines = 0;
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
        {
            ++lines;
            ASSERT_NEAR(it.y1, 25.0f, 0.01f);
        }

    // Counts straight segments alone; the element that starts a sub-path is not a lineTo. Without
    // the count, the check inside the loop would pass on a path with no lines.
    EXPECT_EQ(lines, 498);

    // A gain of 2 reaches the top.
    t.setDisplayGain(2.0f);
    t.repaint(); // the picture is cached
    t.createComponentSnapshot(t.getLocalBounds(), true, 1.0f);
    const auto loud = t.getWaveformPath(true);
    int loudLines = 0;
    for (juce::Path::Iterator it(loud); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
        {
            ++loudLines;
            ASSERT_NEAR(it.y1, 0.0f, 0.01f);
        }

    EXPECT_EQ(loudLines, 498);
}

TEST(MivoAudioThumbnail, CurveModePaintsBarsWhereTheAudioIs)
{
    MivoAudioThumbnail t;
    useCurveMode(t, 500, 100);
    t.setColour(MivoAudioThumbnail::bgColour, juce::Colours::white);
    t.setColour(MivoAudioThumbnail::outlineColour, juce::Colours::black);
    // Loud in the first half, silent in the second.
    t.setBuffer(makeBuffer(20000, [](int i) { return i < 10000 ? (i % 2 == 0 ? 0.8f : -0.8f) : 0.0f; }), {});
    ASSERT_TRUE(t.options.useRectList);

    const auto image = t.createComponentSnapshot(t.getLocalBounds(), true, 1.0f);
    const auto bars = t.getBars(true);
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_TRUE(t.getWaveformPath(true).isEmpty());

    // Bars of 0.8 are 80 px high around the middle.
    EXPECT_NEAR(bars.getBounds().getY(), 10.0f, 0.01f);
    EXPECT_NEAR(bars.getBounds().getBottom(), 90.0f, 0.01f);
    // At 40 samples per pixel the sound stops at x = 250; the two extra pixels leave room for the
    // width of the last bar.
    EXPECT_LE(bars.getBounds().getRight(), 252.0f);

    struct Pixel
    {
        int x, y;
        bool dark;
    };

    // With bars from y = 10 to 90, y = 12 is just inside and y = 5 and 95 are outside. The pixel
    // at x = 400 shows that silence leaves no centre line behind.
    for (auto p : { Pixel{ 100, 50, true }, Pixel{ 100, 12, true }, Pixel{ 100, 5, false }, Pixel{ 100, 95, false },
                    Pixel{ 400, 50, false }, Pixel{ 10, 80, true } })
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getBrightness() < 0.5f, p.dark) << p.x << ", " << p.y;
}

TEST(MivoAudioThumbnail, CurveModeInAViewportDrawsOnlyTheVisibleColumns)
{
    struct Case
    {
        int numSamples;
        bool bars;
    };

    // 40 samples per pixel select bars, 1.5 select the path, so both drawing routes are covered.
    for (auto c : { Case{ 40000, true }, Case{ 1500, false } })
    {
        juce::Viewport viewport;
        // The extra height holds the horizontal scroll bar, so the full 100 pixels of the
        // thumbnail stay visible.
        viewport.setSize(250, 100 + viewport.getScrollBarThickness());
        MivoAudioThumbnail t;
        useCurveMode(t, 1000, 100);
        t.setBuffer(makeBuffer(c.numSamples, sine), {});
        viewport.setViewedComponent(&t, false);
        viewport.setViewPosition(500, 0);
        ASSERT_EQ(viewport.getViewArea().getX(), 500);

        // The snapshot asks for the whole component, so the limit to x = 500 to 750 must come from
        // the viewport and not from the requested area.
        t.createComponentSnapshot(t.getLocalBounds(), true, 1.0f);
        const auto drawn = c.bars ? t.getBars(true).getBounds() : t.getWaveformPath(true).getBounds();

        ASSERT_FALSE(drawn.isEmpty()) << c.numSamples;
        EXPECT_NEAR(drawn.getX(), 500.0f, 0.01f) << c.numSamples;
        EXPECT_GE(drawn.getRight(), 745.0f) << c.numSamples;
        EXPECT_LE(drawn.getRight(), 751.0f) << c.numSamples;
        viewport.setViewedComponent(nullptr, false);
    }
}

// Sets the mode by hand, as useCurveMode would raise the threshold and keep the build off the
// thread.
TEST(MivoAudioThumbnail, CurveModeBuildsLargeDataOnTheGeneratorThread)
{
    MivoAudioThumbnail t;
    t.options.displayMode = 1;
    t.setSize(500, 100);
    t.setBuffer(makeBuffer(100000, sine), {}, 44100.0);
    EXPECT_EQ(t.getCurve().getNumSamples(), 0);

    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while ((t.isBuilding() || t.getCurve().getNumSamples() == 0) && juce::Time::getMillisecondCounter() < end)
        mivo::test::pumpMessages(10);

    mivo::test::pumpMessages(20);
    EXPECT_EQ(t.getLastBuildThreadName(), "Thumbnail Generator");
    // 200 samples per pixel are drawn as bars with two points each, so the step is 100.
    EXPECT_EQ(t.getCurve().getNumSamples(), 100000 / 100);
    EXPECT_TRUE(t.options.useRectList); // handed over on the message thread
}

// Fill and outline are transparent, so any visible pixel has to come from the spectrogram.
TEST(MivoAudioThumbnail, ASpectrumAlphaDrawsTheSpectrogramBehindTheWaveform)
{
    MivoAudioThumbnail t;
    t.options.multithreadThreshold = std::numeric_limits<int>::max();
    t.setSize(200, 100);
    t.setColour(MivoAudioThumbnail::fillColour, juce::Colours::transparentBlack);
    t.setColour(MivoAudioThumbnail::outlineColour, juce::Colours::transparentBlack);
    t.setBuffer(makeBuffer(20000, [](int i) { return 0.5f * std::sin((float) i * 0.2f); }), {}, 44100.0);
    EXPECT_FALSE(t.getSpectrum().isValid()) << "no spectrogram without an alpha";

    auto opaquePixels = [&] {
        t.repaint();
        const auto image = t.createComponentSnapshot(t.getLocalBounds(), true, 1.0f);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };

    EXPECT_EQ(opaquePixels(), 0);

    // Raising the alpha builds the spectrogram from the data already set, with no second
    // setBuffer.
    t.setSpectrumAlpha(1.0f);
    ASSERT_TRUE(t.getSpectrum().isValid());
    EXPECT_GT(t.getSpectrum().getWidth(), 1);
    EXPECT_GT(opaquePixels(), 200 * 100 / 2);

    t.clear();
    EXPECT_FALSE(t.getSpectrum().isValid());
}

TEST(MivoAudioThumbnail, InAViewportTheSpectrogramsVisiblePartLooksAsInTheWholePicture)
{
    // A high tone, then a low one: the spectrogram's columns tell the two halves apart.
    auto signal = [](int i) { return 0.5f * std::sin((float) i * (i < 20000 ? 2.5f : 0.05f)); };

    MivoAudioThumbnail t;
    t.options.multithreadThreshold = std::numeric_limits<int>::max();
    t.setSize(1000, 100);
    t.setColour(MivoAudioThumbnail::fillColour, juce::Colours::transparentBlack);
    t.setColour(MivoAudioThumbnail::outlineColour, juce::Colours::transparentBlack);
    t.setBuffer(makeBuffer(40000, signal), {}, 44100.0);
    t.setSpectrumAlpha(1.0f);
    ASSERT_TRUE(t.getSpectrum().isValid());

    const juce::Rectangle<int> area(400, 0, 250, 100);
    // Taken before the thumbnail enters the viewport, so this is the reference drawn without a
    // visible-part limit.
    const auto whole = t.createComponentSnapshot(area, true, 1.0f);

    juce::Viewport viewport;
    viewport.setSize(250, 100 + viewport.getScrollBarThickness());
    viewport.setViewedComponent(&t, false);
    viewport.setViewPosition(area.getX(), 0);
    ASSERT_EQ(viewport.getViewArea().getX(), area.getX());
    const auto visible = t.createComponentSnapshot(area, true, 1.0f);
    viewport.setViewedComponent(nullptr, false);

    auto levels = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue());
    };
    double difference = 0.0, leftToRight = 0.0;

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            difference += levels(whole.getPixelAt(x, y), visible.getPixelAt(x, y));
            // Compares each pixel with its mirror image as a control: two blank pictures would
            // also match each other, but they would fail this check.
            leftToRight += levels(whole.getPixelAt(x, y), whole.getPixelAt(area.getWidth() - 1 - x, y));
        }

    // Three colour channels times 100 rows times 250 columns, which turns the sums into a mean
    // difference per channel on the 0 to 255 scale.
    const auto n = 3.0 * 100.0 * area.getWidth();
    EXPECT_GT(leftToRight / n, 5.0) << "the area shows both halves of the sound";
    EXPECT_LT(difference / n, 1.0) << "the part drawn in the viewport is the same picture";
}

namespace
{
/** A look that answers the options it is given with one field changed or none, writing its
    own byte into every byte of the answer first (padding included). */
struct PaddedOptionsLook : public juce::LookAndFeel_V3, public MivoAudioThumbnail::LookAndFeelMethods
{
    PaddedOptionsLook(unsigned char b, bool lines) : fill(b), drawLines(lines) {}

    MivoAudioThumbnail::RenderOptions getThumbnailRenderOptions(MivoAudioThumbnail&,
                                                                const MivoAudioThumbnail::RenderOptions& d) override
    {
        MivoAudioThumbnail::RenderOptions o;
        // Must come before the assignments, which then overwrite the fields and leave the fill
        // byte in the gaps between them. A field added to RenderOptions has to be copied below as
        // well, or it would hold fill bytes and make two looks differ.
        std::memset(static_cast<void*>(&o), fill, sizeof(o));
        o.displayMode = d.displayMode;
        o.manualDownSampleFactor = d.manualDownSampleFactor;
        o.multithreadThreshold = d.multithreadThreshold;
        o.drawHorizontalLines = drawLines;
        o.scaleVertically = d.scaleVertically;
        o.displayGain = d.displayGain;
        o.useRectList = d.useRectList;
        o.forceSymmetry = d.forceSymmetry;
        o.dynamicOptions = d.dynamicOptions;
        return o;
    }

    unsigned char fill;
    bool drawLines;
};
} // namespace

// A new look rebuilds the waveform when the options it answers differ in a field, and only then:
// bytes between the fields say nothing (a look fills them with whatever its stack held).
TEST(MivoAudioThumbnail, ALookChangeRebuildsOnlyWhenAnOptionDiffers)
{
    // The first two differ in the fill byte alone, the last two in drawHorizontalLines alone, so
    // each switch below tests one cause. They are declared before the thumbnail and so outlive it.
    PaddedOptionsLook zeros(0x00, false), ones(0xff, false), lines(0xff, true);

    MivoAudioThumbnail t;
    t.setSize(300, 100);
    t.setLookAndFeel(&zeros);
    // 1000 samples stay below the threading threshold, so each rebuild is finished when the call
    // that causes it returns.
    auto data = makeBuffer(1000, sine);
    t.setBuffer(data, {}, 44100.0);
    // A copy of the path, kept to compare with what the thumbnail holds after each change of look.
    const auto built = t.getWaveformPath(true);
    ASSERT_FALSE(built.isEmpty());

    // The second half falls silent where the thumbnail cannot see it: only a rebuild shows it.
    auto* samples = dynamic_cast<juce::VariantBuffer*>(data.getObject());
    ASSERT_NE(samples, nullptr);
    juce::FloatVectorOperations::clear(samples->getWritePointer() + 500, samples->getSize() - 500);

    t.setLookAndFeel(&ones);
    EXPECT_TRUE(t.getWaveformPath(true) == built) << "the same options in other padding: no rebuild";

    t.setLookAndFeel(&lines);
    EXPECT_TRUE(t.options.drawHorizontalLines);
    EXPECT_FALSE(t.getWaveformPath(true) == built) << "a field differs: rebuilt";

    t.setLookAndFeel(nullptr);
}
