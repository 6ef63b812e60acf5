#include "ui/widgets/MatrixPeakMeter.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void MatrixPeakMeter::LookAndFeelMethods::drawPeakMeter(juce::Graphics& g, const float* peaks, const float* maxPeaks,
                                                        int numChannels, bool isVertical, float segmentSize,
                                                        float paddingSize, juce::Component* meter)
{
    if (meter == nullptr || numChannels <= 0 || peaks == nullptr)
        return;

    const auto area = meter->getLocalBounds().toFloat();
    g.setColour(findColourOr(*meter, bgColour, juce::Colours::grey));
    g.fillRect(area);

    const auto across = (isVertical ? area.getWidth() : area.getHeight()) / (float) numChannels;

    for (int i = 0; i < numChannels; ++i)
    {
        auto lane = isVertical ? juce::Rectangle<float>(across * (float) i, 0.0f, across, area.getHeight())
                               : juce::Rectangle<float>(0.0f, across * (float) i, area.getWidth(), across);
        lane = lane.reduced(paddingSize * 0.5f);

        g.setColour(findColourOr(*meter, trackColour, juce::Colours::grey));
        g.fillRect(lane);

        const auto level = juce::jlimit(0.0f, 1.0f, peaks[i]);
        auto filled = isVertical ? lane.withTrimmedTop(lane.getHeight() * (1.0f - level))
                                 : lane.withWidth(lane.getWidth() * level);

        if (segmentSize > 0.0f)
            filled = isVertical ? filled.withTop(lane.getBottom() - std::floor(filled.getHeight() / segmentSize) * segmentSize)
                                : filled.withWidth(std::floor(filled.getWidth() / segmentSize) * segmentSize);

        g.setColour(findColourOr(*meter, peakColour, juce::Colours::grey));
        g.fillRect(filled);

        if (maxPeaks != nullptr)
        {
            const auto m = juce::jlimit(0.0f, 1.0f, maxPeaks[i]);
            g.setColour(findColourOr(*meter, maxPeakColour, juce::Colours::grey));

            if (isVertical)
                g.fillRect(lane.getX(), lane.getBottom() - lane.getHeight() * m, lane.getWidth(), 1.0f);
            else
                g.fillRect(lane.getX() + lane.getWidth() * m, lane.getY(), 1.0f, lane.getHeight());
        }
    }
}
} // namespace mivo
