/*
 * Draws peak meters into an image and checks single pixels, runs of colour and the decay factor.
 * The drawing methods are called directly with the peaks, the optional maxima and the geometry,
 * while the meter component supplies the size and the four colours. Since those colours are opaque
 * and differ from one another, an exact comparison tells background, track, peak and maximum
 * marker apart.
 */
#include "ui/widgets/MatrixPeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mivo;

namespace
{
const juce::Colour bg(0xff000000), track(0xff222222), peak(0xff00ff00), maxColour(0xffffffff);

struct Meter
{
    Meter(int w, int h)
    {
        meter.setSize(w, h);
        meter.setColour(MatrixPeakMeter::bgColour, bg);
        meter.setColour(MatrixPeakMeter::trackColour, track);
        meter.setColour(MatrixPeakMeter::peakColour, peak);
        meter.setColour(MatrixPeakMeter::maxPeakColour, maxColour);
    }

    // The image starts transparent, so a background pixel proves that the meter painted it. A
    // meter higher than wide is drawn with vertical bars, and null maxima mean no marker.
    juce::Image draw(std::vector<float> peaks, const float* maxima, float segment, float padding)
    {
        juce::Image image(juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g(image);
        methods.drawPeakMeter(g, peaks.data(), maxima, (int) peaks.size(), meter.getWidth() < meter.getHeight(), segment,
                              padding, &meter);
        return image;
    }

    MatrixPeakMeter meter;
    MatrixPeakMeter::LookAndFeelMethods methods;
};

/** Runs of one colour along a row: how many separate pieces. */
int countRuns(const juce::Image& image, int y, juce::Colour c)
{
    // A run begins where a matching pixel follows one that does not match. The comparison is
    // exact, so a blended edge pixel counts as another colour and ends a run.
    int runs = 0;
    bool inside = false;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const bool is = image.getPixelAt(x, y) == c;
        runs += (is && ! inside) ? 1 : 0;
        inside = is;
    }

    return runs;
}
} // namespace

TEST(MatrixPeakMeterDrawing, DecayCoefficientsFollowTheBlockRate)
{
    EXPECT_FLOAT_EQ(MatrixPeakMeter::computeDecayCoefficient(44100.0, 512, 0.0f), 1.0f);
    // 44100 / 512 gives 86.13 blocks a second, and exp(-2 * pi * 3.333 / 86.13) = exp(-0.243) =
    // 0.784. A decay time, sample rate or block size of zero gives 1.
    EXPECT_FLOAT_EQ(MatrixPeakMeter::computeDecayCoefficient(44100.0, 512, 300.0f), 0.78414696f);
    EXPECT_FLOAT_EQ(MatrixPeakMeter::computeDecayCoefficient(44100.0, 512, 300.0f),
                    std::exp(-2.0f * juce::MathConstants<float>::pi * (1000.0f / 300.0f) / 86.1328125f));
    EXPECT_FLOAT_EQ(MatrixPeakMeter::computeDecayCoefficient(0.0, 512, 300.0f), 1.0f);
    EXPECT_FLOAT_EQ(MatrixPeakMeter::computeDecayCoefficient(44100.0, 0, 300.0f), 1.0f);
    EXPECT_FLOAT_EQ(MatrixPeakMeter::computeDecayCoefficient(44100.0, 512, 1e-9f), 0.0f) << "underflow is no normal number";
}

TEST(MatrixPeakMeterDrawing, ContinuousBarsRunAlongTheLongSide)
{
    // Wider than high: two horizontal bars stacked, inner area 1..101 by 1..22, thickness 10.
    Meter wide(102, 23);
    const float maxima[] = { 0.75f, 0.0f };
    // The inner height 21 holds two bars of 10 and a gap of 1. Along the inner 100 pixels a peak
    // of 0.5 ends at 1 + 50 = 51 and the maximum 0.75 at 1 + 75 = 76.
    auto image = wide.draw({ 0.5f, 1.0f }, maxima, 0.0f, 1.0f);

    EXPECT_EQ(image.getPixelAt(0, 5), bg) << "padding round the meter";
    EXPECT_EQ(image.getPixelAt(20, 5), peak) << "first channel on top, half full";
    EXPECT_EQ(image.getPixelAt(60, 5), track);
    EXPECT_EQ(image.getPixelAt(75, 5), maxColour) << "the marker ends at three quarters";
    EXPECT_EQ(image.getPixelAt(77, 5), track);
    EXPECT_EQ(image.getPixelAt(90, 16), peak) << "second channel full";
    EXPECT_EQ(image.getPixelAt(50, 11), bg) << "one padding between the bars";

    // Higher than wide: vertical bars side by side, filled from the bottom.
    Meter tall(22, 102);
    auto vertical = tall.draw({ 0.5f, 0.0f }, nullptr, 0.0f, 1.0f);
    EXPECT_EQ(vertical.getPixelAt(5, 90), peak);
    EXPECT_EQ(vertical.getPixelAt(5, 20), track);
    EXPECT_EQ(vertical.getPixelAt(16, 90), track);
}

TEST(MatrixPeakMeterDrawing, SegmentsOfFourPixelsWithOnePixelGaps)
{
    // A 101-pixel bar: 103 wide less the padding on both sides.
    Meter wide(103, 12);
    auto image = wide.draw({ 0.5f }, nullptr, 4.0f, 1.0f);
    // A segment and its gap take 5 pixels, so 101 pixels hold 20 segments and 0.5 lights ten of
    // them. The maximum 0.8 falls on segment 16, which starts at 1 + 16 * 5 = 81.
    EXPECT_EQ(countRuns(image, 6, peak), 10);
    EXPECT_EQ(countRuns(image, 6, track), 10);
    EXPECT_EQ(image.getPixelAt(1, 6), peak);
    EXPECT_EQ(image.getPixelAt(5, 6), bg) << "the gap after the first segment";

    const float maxima[] = { 0.8f };
    auto withMax = wide.draw({ 0.2f }, maxima, 4.0f, 1.0f);
    EXPECT_EQ(countRuns(withMax, 6, peak), 4);
    EXPECT_EQ(countRuns(withMax, 6, maxColour), 1);
    EXPECT_EQ(withMax.getPixelAt(1 + 16 * 5 + 1, 6), maxColour) << "segment 16 of 20 marks the maximum";
}

TEST(MatrixPeakMeterDrawing, GeometryFromOutsideNeitherHangsNorDrawsOutside)
{
    struct Case
    {
        float segment, padding;
    };

    // In the first case segment and padding add up to 0, a step with which a loop along the bar
    // would never advance. The main check is that draw() returns; a NaN peak and one above 1 go
    // through as well.
    for (const auto& c : { Case { 1.0f, -1.0f }, Case { 1.0f, -50.0f }, Case { 1e30f, 1.0f }, Case { 2.0f, 1e30f },
                           Case { std::nanf(""), std::nanf("") }, Case { 1.0f, -1e30f } })
    {
        Meter wide(400, 40);
        auto image = wide.draw({ 0.5f, std::nanf(""), 2.0f }, nullptr, c.segment, c.padding);
        EXPECT_EQ(image.getWidth(), 400) << c.segment << " " << c.padding;
    }
}
