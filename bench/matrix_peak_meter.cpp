// The routing-matrix meter's segmented drawing of 16 channels against a plain juce::Component
// that fills the same precomputed rectangles in the same colours (the cheapest way to put those
// pixels on screen); both pictures must be the same.
#include "bench/BenchCommon.h"

#include "ui/widgets/MatrixPeakMeter.h"

#include <chrono>

namespace
{
using namespace mivo;

constexpr int numChannels = 16, width = 320, height = 240;
constexpr float segment = 3.0f, padding = 1.0f;

// Indexed by role: background, unlit segment, lit segment, peak-hold marker. Both painters read
// this one table, so a reordering reaches both.
const juce::Colour colours[] = { juce::Colour(0xff000000), juce::Colour(0xff222222), juce::Colour(0xff00ff00),
                                 juce::Colour(0xffffffff) };

// Since 7 and 16 share no factor, the 16 channels take each level from 0/15 to 15/15 exactly once:
// channel 0 is empty, channel 1 stands at 7/15 and channel 9 is full.
float peakOf(int channel) { return (float) ((channel * 7) % 16) / 15.0f; }
float maxOf(int channel) { return juce::jmin(1.0f, peakOf(channel) + 0.1f); }

/** The same pixels as plain rectangles, laid out once. */
struct PeerMeter : public juce::Component
{
    PeerMeter()
    {
        setSize(width, height);
        const auto inner = getLocalBounds().toFloat().reduced(padding);
        // Fifteen gaps separate sixteen bars: (318 - 15) / 16 = 18.9375 pixels, so most bar edges
        // fall between whole pixels.
        const float thickness = (inner.getWidth() - (numChannels - 1) * padding) / numChannels;
        const float pitch = segment + padding;
        // 238 / 4 = 59.5 rounds to 60, which leaves the topmost segment only partly inside the
        // area.
        const int count = juce::roundToInt(inner.getHeight() / pitch);

        for (int c = 0; c < numChannels; ++c)
        {
            const int numLit = juce::roundToInt(count * peakOf(c));
            // Channel 1 lights 28 segments and marks index 34. At a maximum of 1.0 the index is
            // 60, past the last segment, so channels 2 and 9 get no marker.
            const int maxSegment = juce::roundToInt(count * maxOf(c));

            for (int s = 0; s < count; ++s)
            {
                const float from = s * pitch;
                // Trims the top segment to the space left: segment 59 starts at 236 of 238, so it
                // is 2 pixels high instead of 3.
                const float extent = juce::jmin(segment, inner.getHeight() - from);
                const juce::Rectangle<float> r(inner.getX() + c * (thickness + padding), inner.getBottom() - from - extent,
                                               thickness, extent);
                (s < numLit ? lit : unlit).addWithoutMerging(r);

                // The marker's rectangle is also in the unlit list, so paint must fill max after
                // unlit or the marker would be covered.
                if (s == maxSegment)
                    max.addWithoutMerging(r);
            }
        }
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(colours[0]);
        g.setColour(colours[2]);
        g.fillRectList(lit);
        g.setColour(colours[1]);
        g.fillRectList(unlit);
        g.setColour(colours[3]);
        g.fillRectList(max);
    }

    juce::RectangleList<float> lit, unlit, max;
};

struct Meter : public MatrixPeakMeter
{
    Meter()
    {
        setSize(width, height);

        for (int i = 0; i < 4; ++i)
            setColour(i, colours[i]);

        for (int c = 0; c < numChannels; ++c)
        {
            peaks[c] = peakOf(c);
            maxima[c] = maxOf(c);
        }
    }

    void paint(juce::Graphics& g) override
    {
        methods.drawPeakMeter(g, peaks, maxima, numChannels, true, segment, padding, this);
    }

    float peaks[numChannels] {}, maxima[numChannels] {};
    LookAndFeelMethods methods;
};

using mivo::bench::secondsPer;

void BM_SegmentedPeakMeterPaintOf16Channels(benchmark::State& state)
{
    Meter meter;
    PeerMeter peer;
    juce::Image image(juce::Image::ARGB, width, height, true), peerImage(juce::Image::ARGB, width, height, true);

    auto paintInto = [](juce::Component& c, juce::Image& target) {
        juce::Graphics g(target);
        c.paintEntireComponent(g, true);
    };

    for (auto _ : state)
    {
        paintInto(meter, image);
        benchmark::ClobberMemory();
    }

    // Painted again outside the timed loop, so the comparison has a finished picture from each
    // component.
    paintInto(meter, image);
    paintInto(peer, peerImage);
    int worst = 0;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto a = image.getPixelAt(x, y), b = peerImage.getPixelAt(x, y);
            // Red and green are enough to tell the four colours apart: lit and marker share green
            // 255 but differ in red.
            worst = juce::jmax(worst, std::abs((int) a.getGreen() - (int) b.getGreen()), std::abs((int) a.getRed() - (int) b.getRed()));
        }

    if (worst != 0)
        state.SkipWithError("the meter and the plain rectangles give different pictures");

    constexpr int repeats = 300;
    const double mine = secondsPer(repeats, [&] { paintInto(meter, image); });
    const double theirs = secondsPer(repeats, [&] { paintInto(peer, peerImage); });
    state.counters["us_per_paint"] = mine * 1e6;
    state.counters["plain_us_per_paint"] = theirs * 1e6;
    // A ratio above 1 means the meter takes longer than the plain rectangles.
    state.counters["vs_plain"] = mine / theirs;
    state.counters["max_pixel_difference"] = worst;
}
BENCHMARK(BM_SegmentedPeakMeterPaintOf16Channels)->Unit(benchmark::kMicrosecond);
} // namespace
