// The data editors and the display ring buffer against plain JUCE doing the same work: a full
// repaint of a 128-bar slider pack against a component that fills the same rectangles, a
// 64-point table editor (flat look) against a component that fills and strokes the same path and
// handles, and a 4096-frame stereo ring written in 512-frame blocks and read once, against
// juce::AbstractFifo over a juce::AudioBuffer<float>.
#include "bench/BenchCommon.h"

#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace mivo;

// Each function is registered twice, with a flag that picks the engine's class or the plain one
// for the timed loop. Both sides are built from the same data and compared before timing: pictures
// by their mean pixel difference, rings by their bytes. A mismatch goes to SkipWithError, which
// keeps the loop from running, so unequal work gets no figure. The plain components take a colour,
// the path and the handle bounds from the widget, so the widget has to be set up before these are
// read.
constexpr int packWidth = 512, packHeight = 128, numBars = 128;
constexpr int tableWidth = 500, tableHeight = 200, numPoints = 64;

// 37 and 100 share no factor, so the heights repeat only after 100 bars: bar 1 gets 0.37, bar 3
// gets 0.11 (111 % 100 = 11) and bar 100 is 0 again.
float barValue(int i) { return (float) ((i * 37) % 100) / 100.0f; }

/** The slider pack's picture drawn directly: background, then per bar its fill, gradient bar and outline. */
struct PlainBars : public juce::Component
{
    void paint(juce::Graphics& g) override
    {
        const auto bg = juce::Colour(0x22000000);
        g.setGradientFill(juce::ColourGradient(bg, 0.0f, 0.0f, withBrightnessTimes(bg, 0.8f), 0.0f, (float) getHeight(), false));
        g.fillRect(g.getClipBounds());
        g.setColour(juce::Colour(0x33ffffff));
        g.drawRect(getLocalBounds(), 1);

        const auto thumb = juce::Colour(0x99ffffff);
        const auto w = (float) getWidth() / numBars;
        float sum = 0.0f;

        for (int i = 0; i < numBars; ++i)
        {
            const auto x = std::floor(sum);
            // The running sum keeps its fraction, so rounding errors do not add up over the bars.
            // Here w is 512 / 128 = 4, so bar 2 starts at x = 8 and is 4 - 1 = 3 pixels wide,
            // which leaves one pixel free before bar 3.
            const auto bw = (int) std::floor(sum - x + w) - 1;
            sum += w;

            // Puts origin and clip back after each bar; otherwise the origins would add up and the
            // clip regions would shrink to nothing.
            const juce::Graphics::ScopedSaveState ss(g);
            g.reduceClipRegion((int) x, 0, bw, getHeight());
            g.setOrigin((int) x, 0);
            g.fillAll(bg);
            const auto h = (float) getHeight();
            const auto barH = barValue(i) * h;
            const auto area = juce::Rectangle<float>(0.0f, h - barH, (float) bw + 1.0f, barH + 1.0f);
            g.setGradientFill(juce::ColourGradient(thumb, 0.0f, 0.0f, withBrightnessTimes(thumb, 0.9f), 0.0f, h, false));
            g.fillRect(area);
            if (bw > 4)
            {
                g.setColour(outline);
                g.drawRect(area, 1.0f);
            }
        }
    }

    juce::Colour outline;
};

juce::Image render(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

/** The mean difference per pixel and channel, in 8-bit levels: edge pixels may be rounded apart. */
double meanDifference(const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // Blue is left out, which is why the mean is taken over three values per pixel. Both
            // images must have the same size, as the loops follow the first one.
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) + std::abs(p.getAlpha() - q.getAlpha());
        }

    return sum / (3.0 * a.getWidth() * a.getHeight());
}

void sliderPackRepaint(benchmark::State& state, bool engine)
{
    // Declared first so that it is destroyed last, after the components that rely on JUCE being
    // initialised.
    juce::ScopedJuceInitialiser_GUI gui;
    SliderPackData::Ptr data = new SliderPackData();
    data->setNumSliders(numBars);

    for (int i = 0; i < numBars; ++i)
        data->setValue(i, barValue(i), juce::dontSendNotification);

    SliderPack pack(data.get());
    pack.setSize(packWidth, packHeight);
    PlainBars plain;
    plain.setSize(packWidth, packHeight);
    plain.outline = pack.getSlider(0)->findColour(juce::Slider::trackColourId);

    if (const auto d = meanDifference(render(pack), render(plain)); d > 1.0)
        state.SkipWithError(("the plain bars differ from the slider pack by " + juce::String(d)).toRawUTF8());

    juce::Component& c = engine ? (juce::Component&) pack : (juce::Component&) plain;
    juce::Image image(juce::Image::ARGB, packWidth, packHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
    }
}

juce::Array<Table::GraphPoint> tablePoints()
{
    juce::Array<Table::GraphPoint> p;

    // The first point has x = 0 and the last 63 / 63 = 1, while y stays between 0.1 and 0.9.
    for (int i = 0; i < numPoints; ++i)
        p.add({ (float) i / (numPoints - 1), 0.5f + 0.4f * std::sin((float) i * 0.3f), 0.5f });

    return p;
}

/** The flat table picture drawn directly: the path filled and stroked, then each handle. */
struct PlainCurve : public juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0x33ffffff));
        g.fillPath(path);
        g.setColour(juce::Colours::white);
        g.strokePath(path, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        // Three pixels go on each side, and the corner radius is a fifth of the width that is
        // left: a handle 16 pixels wide is drawn 10 wide with a radius of 2.
        for (auto r : handles)
            g.fillRoundedRectangle(r.reduced(3.0f), (r.getWidth() - 6.0f) * 0.2f);

        // The ruler at position 0.
        g.drawLine(0.0f, 0.0f, 0.0f, (float) getHeight(), 2.0f);
    }

    juce::Path path;
    juce::Array<juce::Rectangle<float>> handles;
};

void tableEditorRepaint(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleLookupTable::Ptr table = new SampleLookupTable();
    table->setGraphPoints(tablePoints());
    TableEditor editor(nullptr, table.get());
    editor.setUseFlatDesign(true);
    editor.setSize(tableWidth, tableHeight);

    PlainCurve plain;
    plain.setSize(tableWidth, tableHeight);
    // PlainCurve draws the path without scaling it, so the path must be read once the editor has
    // its final size.
    plain.path = editor.getPath();

    for (int i = 0; i < editor.getNumDragPoints(); ++i)
        plain.handles.add(editor.getDragPoint(i)->getBounds().toFloat());

    // The number of points is tested apart from the picture: the plain curve copies whatever
    // handles the editor has, so the pictures could agree even with points missing.
    if (const auto d = meanDifference(render(editor), render(plain)); editor.getNumDragPoints() != numPoints || d > 1.0)
        state.SkipWithError(("the plain curve differs from the table editor by " + juce::String(d)).toRawUTF8());

    juce::Component& c = engine ? (juce::Component&) editor : (juce::Component&) plain;
    juce::Image image(juce::Image::ARGB, tableWidth, tableHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
    }
}

constexpr int ringLength = 4096, blockSize = 512, numRingChannels = 2;

// Each sample in the ring gets its own value, so a moved frame or swapped channel changes the
// data: block 1 starts with 512 on the left and -513 on the right. The values go up to 4096 in
// size, which a float holds exactly.
juce::AudioBuffer<float> makeBlock(int k)
{
    juce::AudioBuffer<float> b(numRingChannels, blockSize);

    for (int c = 0; c < numRingChannels; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample(c, i, c == 0 ? (float) (k * blockSize + i) : -1.0f - (float) (k * blockSize + i));

    return b;
}

/** A full ring's worth of 512-frame writes (8) and one read of the whole ring. */
void ringBufferWriteAndRead(benchmark::State& state, bool engine)
{
    std::vector<juce::AudioBuffer<float>> blocks;

    for (int k = 0; k < ringLength / blockSize; ++k)
        blocks.push_back(makeBlock(k));

    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(numRingChannels, ringLength);
    juce::AudioBuffer<float> ours(numRingChannels, ringLength);

    // An AbstractFifo holds one item fewer than its capacity, so the extra slot lets it take all
    // 4096 frames before the read. The start also shifts each round: the second one begins at
    // index 4096, so its first write splits into 1 and 511 frames.
    juce::AbstractFifo fifo(ringLength + 1);
    juce::AudioBuffer<float> ring(numRingChannels, ringLength + 1), theirs(numRingChannels, ringLength);

    const auto runOurs = [&] {
        for (auto& b : blocks)
            rb->write(b, 0, blockSize);

        return rb->read(ours);
    };

    const auto runTheirs = [&] {
        for (auto& b : blocks)
        {
            // The scoped write moves the fifo's write position when it is destroyed at the end of
            // this pass, so the copies have to happen while it lives.
            const auto w = fifo.write(blockSize);

            for (int c = 0; c < numRingChannels; ++c)
            {
                ring.copyFrom(c, w.startIndex1, b, c, 0, w.blockSize1);

                if (w.blockSize2 > 0)
                    ring.copyFrom(c, w.startIndex2, b, c, w.blockSize1, w.blockSize2);
            }
        }

        const auto r = fifo.read(ringLength);

        for (int c = 0; c < numRingChannels; ++c)
        {
            theirs.copyFrom(c, 0, ring, c, r.startIndex1, r.blockSize1);

            if (r.blockSize2 > 0)
                theirs.copyFrom(c, r.blockSize1, ring, c, r.startIndex2, r.blockSize2);
        }

        return r.blockSize1 + r.blockSize2;
    };

    if (runOurs() != ringLength || runTheirs() != ringLength)
        state.SkipWithError("a ring did not hand back what was written");

    for (int c = 0; c < numRingChannels; ++c)
        if (std::memcmp(ours.getReadPointer(c), theirs.getReadPointer(c), sizeof(float) * ringLength) != 0)
            state.SkipWithError("the two rings read different samples");

    for (auto _ : state)
        benchmark::DoNotOptimize(engine ? runOurs() : runTheirs());

    // An item is one sample of one channel, 4096 * 2 = 8192 per pass, counted once although it is
    // both written and read.
    state.SetItemsProcessed(state.iterations() * ringLength * numRingChannels);
}
} // namespace

BENCHMARK_CAPTURE(sliderPackRepaint, SliderPack128Bars, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sliderPackRepaint, PlainComponentSameRectangles, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tableEditorRepaint, TableEditor64PointsFlat, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tableEditorRepaint, PlainComponentSamePathAndHandles, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ringBufferWriteAndRead, SimpleRingBuffer, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ringBufferWriteAndRead, AbstractFifoAudioBuffer, false)->Unit(benchmark::kMicrosecond);
