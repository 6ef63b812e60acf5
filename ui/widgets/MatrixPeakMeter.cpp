/*
 * Draws a matrix of channel bars, solid or cut into segments, and turns a decay time into a
 * smoothing factor. Drawing first makes the sizes usable, then works along two axes: across the
 * channels and along the bar. The same code thereby serves both orientations, and one helper maps
 * bar positions to screen rectangles. The decay function is static and shares no state with the
 * drawing.
 */
#include "ui/widgets/MatrixPeakMeter.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <cmath>

namespace mivo
{
void MatrixPeakMeter::LookAndFeelMethods::drawPeakMeter(juce::Graphics& g, const float* peaks, const float* maxPeaks,
                                                        int numChannels, bool isVertical, float segmentSize,
                                                        float paddingSize, juce::Component* meter)
{
    if (meter == nullptr || numChannels <= 0 || peaks == nullptr)
        return;

    const auto bounds = meter->getLocalBounds().toFloat();
    g.setColour(findColourOr(*meter, bgColour, juce::Colours::grey));
    g.fillRect(bounds);

    // Geometry comes from layouts: a negative padding would make bars of negative thickness.
    const float padding = std::isfinite(paddingSize) ? juce::jmax(0.0f, paddingSize) : 0.0f;
    const float segment = std::isfinite(segmentSize) ? segmentSize : 0.0f;

    // The padding is capped at half of each side, so a meter smaller than its padding shrinks to
    // nothing instead of getting a negative size.
    const auto inner = bounds.reduced(juce::jmin(padding, bounds.getWidth() * 0.5f), juce::jmin(padding, bounds.getHeight() * 0.5f));
    const float acrossExtent = isVertical ? inner.getWidth() : inner.getHeight();
    const float length = isVertical ? inner.getHeight() : inner.getWidth();
    // The gaps between bars come off first: 2 channels in 20 pixels with padding 2 give (20 - 2) /
    // 2 = 9 pixels per bar.
    const float thickness = juce::jmax(0.0f, (acrossExtent - (float) (numChannels - 1) * padding) / (float) numChannels);

    // A piece of a bar from its start (left, or bottom for a vertical meter).
    auto part = [&](int channel, float from, float extent) {
        const float across = (float) channel * (thickness + padding);
        // Screen y grows downwards, so a vertical piece is measured back from the bottom edge.
        return isVertical ? juce::Rectangle<float>(inner.getX() + across, inner.getBottom() - from - extent, thickness, extent)
                          : juce::Rectangle<float>(inner.getX() + from, inner.getY() + across, extent, thickness);
    };

    // A reading that is NaN or infinite counts as silence; others are clamped to 0..1.
    auto level = [](const float* values, int i) { return std::isfinite(values[i]) ? juce::jlimit(0.0f, 1.0f, values[i]) : 0.0f; };

    // Segments thinner than a pixel, including a non-finite size that was set to 0 above, select
    // the solid bar.
    if (segment < 1.0f)
    {
        for (int i = 0; i < numChannels; ++i)
        {
            g.setColour(findColourOr(*meter, trackColour, juce::Colours::grey));
            g.fillRect(part(i, 0.0f, length));
            g.setColour(findColourOr(*meter, peakColour, juce::Colours::grey));
            g.fillRect(part(i, 0.0f, length * level(peaks, i)));

            if (maxPeaks != nullptr && level(maxPeaks, i) > 0.0f)
            {
                const float at = length * level(maxPeaks, i);
                g.setColour(findColourOr(*meter, maxPeakColour, juce::Colours::grey));
                g.fillRect(isVertical ? part(i, at - 2.0f, 2.0f) : part(i, juce::jmax(0.0f, at - 2.0f), juce::jmin(2.0f, at)));
            }
        }

        return;
    }

    // A pitch below one pixel or a count beyond the bar's pixels would only loop without drawing more.
    const float pitch = juce::jmax(1.0f, segment + padding);
    // With length 98, segment 4 and padding 1 the pitch is 5 and 19.6 rounds to 20 segments. At
    // level 0.5 the first 10 are lit.
    const int count = juce::jlimit(0, juce::jmax(0, (int) length), juce::roundToInt(length / pitch));
    juce::RectangleList<float> lit, unlit, max;

    for (int i = 0; i < numChannels; ++i)
    {
        const int numLit = juce::roundToInt((float) count * level(peaks, i));
        const int maxSegment = maxPeaks != nullptr ? juce::roundToInt((float) count * level(maxPeaks, i)) : -1;

        for (int s = 0; s < count; ++s)
        {
            const float from = (float) s * pitch;
            // Rounding the count up can push the last segment past the end. In the example it
            // starts at 95 and is cut from 4 to 3 pixels.
            const float extent = juce::jmin(pitch - padding, length - from);

            if (extent <= 0.0f || thickness <= 0.0f)
                continue;

            const auto r = part(i, from, extent);
            (s < numLit ? lit : unlit).addWithoutMerging(r);

            if (s == maxSegment)
                max.addWithoutMerging(r);
        }
    }

    if (lit.isEmpty() && unlit.isEmpty())
        return;

    g.setColour(findColourOr(*meter, peakColour, juce::Colours::grey));
    g.fillRectList(lit);
    g.setColour(findColourOr(*meter, trackColour, juce::Colours::grey));
    g.fillRectList(unlit);
    g.setColour(findColourOr(*meter, maxPeakColour, juce::Colours::grey));
    // The held peak's segment is also in one of the other two lists, so it must be painted last to
    // show.
    g.fillRectList(max);
}

float MatrixPeakMeter::computeDecayCoefficient(double sampleRate, int blockSize, float timeMs)
{
    const double rate = blockSize > 0 ? sampleRate / (double) blockSize : 0.0;

    // The negated comparison also catches a NaN rate, which "rate <= 0" would let through.
    if (! (rate > 0.0) || timeMs == 0.0f)
        return 1.0f;

    // At 48000 Hz and 480 samples there are 100 blocks a second. A time of 100 ms gives x = -0.628
    // and a coefficient of about 0.53.
    const float x = (float) ((double) ((1000.0f / timeMs) * -6.2831855f) / rate);
    const float c = std::exp(x);
    return std::isnormal(c) ? c : 0.0f;
}
} // namespace mivo
