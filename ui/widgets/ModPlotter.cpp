/*
 * Draws a ring buffer as an outline with one peak per pixel column. A refresh reads the buffer
 * under its lock and builds the path; paint draws that stored path without touching the buffer, so
 * new data or a new size shows only after the next refresh. A static initialiser registers the
 * class as the default display.
 */
#include "ui/widgets/ModPlotter.h"

namespace mivo
{
namespace
{
// The base kind's display is the plotter (kinds that draw otherwise override it).
const bool plotterRegistered = []
{
    SimpleRingBuffer::PropertyObject::setDefaultDisplayMaker([]() -> RingBufferComponentBase* { return new ModPlotter(); });
    return true;
}();
} // namespace

ModPlotter::ModPlotter()
{
    setColour(0, juce::Colour(0x4c000000));
    setColour(1, juce::Colour(0xff999999));
    setColour(2, juce::Colour(0x4c000000));
    // Clicks pass through to whatever lies behind the plot.
    setInterceptsMouseClicks(false, false);
    setBounds(getFixedBounds());
}

juce::Colour ModPlotter::getDefaultColour(int colourId) const
{
    switch (colourId)
    {
        case bgColour: return findColour(0);
        case fillColour: return findColour(1);
        case lineColour: return findColour(2);
        default: return juce::Colour(0x00000000);
    }
}

int ModPlotter::getSamplesPerPixel(float rectangleWidth) const
{
    if (rb == nullptr || rectangleWidth <= 0.0f)
        return 1;

    // A width of 256 with rectangles 2 wide gives 252 / 2 = 126 columns, so 1024 samples make 8
    // per column.
    const auto columns = (int) (((float) getWidth() - 4.0f) / rectangleWidth);
    return juce::jmax(1, columns > 0 ? rb->getReadBuffer().getNumSamples() / columns : 1);
}

void ModPlotter::refresh()
{
    if (rb == nullptr)
        return;

    const auto drawWidth = getWidth() - 4;
    const auto drawHeight = (float) getHeight() - 4.0f;
    const auto height = (float) getHeight();

    path.clear();
    rectangles.clearQuick();
    path.startNewSubPath(2.0f, height - 2.0f);

    {
        const juce::ScopedLock sl(rb->getReadBufferLock());
        const auto& b = rb->getReadBuffer();
        const int numSamples = b.getNumChannels() > 0 ? b.getNumSamples() : 0;
        // At least 1, or the loop below would never advance; 1024 samples over 252 columns give 4.
        const int perColumn = juce::jmax(1, drawWidth > 0 ? numSamples / drawWidth : 1);
        const auto* data = numSamples > 0 ? b.getReadPointer(0) : nullptr;

        for (int column = 0, start = 0; column < drawWidth && start < numSamples; ++column, start += perColumn)
        {
            const int count = juce::jmin(perColumn, numSamples - start);
            const auto peak = b.hasBeenCleared() ? 0.0f : juce::FloatVectorOperations::findMaximum(data + start, count);
            const auto trough = b.hasBeenCleared() ? 0.0f : juce::FloatVectorOperations::findMinimum(data + start, count);
            // The larger magnitude counts, so negative samples rise too: at height 80, a peak of
            // 0.25 and a trough of -0.5 give 0.5 * 76 = 38, and the path reaches y = 76 - 38 + 2 =
            // 40.
            const auto value = juce::jlimit(0.0f, 1.0f, juce::jmax(std::abs(peak), std::abs(trough))) * drawHeight;

            path.lineTo((float) column + 2.0f, drawHeight - value + 2.0f);

            if (value > 0.0f)
                rectangles.add({ (float) column + 2.0f, height - 2.0f - value, 1.0f, value });
        }
    }

    path.lineTo((float) drawWidth + 2.0f, height - 2.0f);
    repaint();
}

void ModPlotter::paint(juce::Graphics& g)
{
    auto& m = getDrawingMethods();
    m.drawAnalyserBackground(g, *this, getLocalBounds().toFloat());
    m.drawAnalyserPath(g, *this, path);
}
} // namespace mivo
