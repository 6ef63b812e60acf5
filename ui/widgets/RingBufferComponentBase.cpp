#include "ui/widgets/RingBufferComponentBase.h"

namespace mivo
{
void RingBufferComponentBase::LookAndFeelMethods::drawOscilloscopeBackground(juce::Graphics& g,
                                                                            RingBufferComponentBase& display,
                                                                            juce::Rectangle<float> area)
{
    g.setColour(display.getColourForAnalyserBase(bgColour));
    g.fillRect(area);
}

void RingBufferComponentBase::LookAndFeelMethods::drawOscilloscopePath(juce::Graphics& g,
                                                                      RingBufferComponentBase& display,
                                                                      const juce::Path& path)
{
    g.setColour(display.getColourForAnalyserBase(fillColour));
    g.fillPath(path);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserRectList(juce::Graphics& g,
                                                                      RingBufferComponentBase& display,
                                                                      const juce::RectangleList<float>& rectangles,
                                                                      int index)
{
    const auto alpha = getAlphaForAge(index);
    const auto byte = alpha <= 0.0f ? 0 : (alpha >= 1.0f ? 255 : juce::roundToInt(alpha * 255.0f));
    g.setColour(display.getColourForAnalyserBase(fillColour).withAlpha((juce::uint8) byte));
    g.fillRectList(rectangles);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid(juce::Graphics& g,
                                                                  RingBufferComponentBase& display,
                                                                  const juce::Path& grid)
{
    g.setColour(display.getColourForAnalyserBase(lineColour));
    g.strokePath(grid, juce::PathStrokeType(1.0f));
}

juce::Colour RingBufferComponentBase::getColourForAnalyserBase(int colourId)
{
    if (isColourSpecified(colourId))
        return findColour(colourId);

    switch (colourId)
    {
        case bgColour: return juce::Colour(0xff333333);
        case fillColour: return juce::Colour(0xffaaaaaa);
        case lineColour: return juce::Colour(0x33ffffff);
        default: return juce::Colours::transparentBlack;
    }
}

float RingBufferComponentBase::getAlphaForAge(int index)
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f };
    return alphas[juce::jlimit(0, 5, index)];
}
} // namespace mivo
