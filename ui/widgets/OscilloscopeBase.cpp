/*
 * Draws the ring buffer's trace on top of a background and grid, asking the drawing methods for
 * the look and the property object for the path. Painting tries the data lock instead of waiting
 * for it, so a busy buffer costs a frame, not time.
 */
#include "ui/widgets/OscilloscopeBase.h"

namespace mivo
{
// At height 100 the inset is (50 - 4) / 2 = 23, which puts the lines at y = 25, 75 and 50.
juce::Path OscilloscopeBase::createGrid() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto x0 = 2.0f, x1 = 2.0f + juce::jmax(0.0f, w - 4.0f);
    const auto inset = juce::jmax(0.0f, h / 2.0f - 4.0f) / 2.0f;

    juce::Path grid;

    for (auto y : { 2.0f + inset, h / 2.0f + 2.0f + inset, h / 2.0f })
    {
        grid.startNewSubPath(x0, y);
        grid.lineTo(x1, y);
    }

    return grid;
}

void OscilloscopeBase::drawOscilloscope(juce::Graphics& g)
{
    if (rb == nullptr)
        return;

    // Held until the method returns, so the samples cannot change while the path is built.
    ReadWriteSpinLock::ScopedTryRead sl(rb->getDataLock());

    if (! sl.ok())
        return;

    auto& m = getDrawingMethods();
    const auto area = getLocalBounds().toFloat();
    m.drawAnalyserBackground(g, *this, area);
    m.drawAnalyserGrid(g, *this, createGrid());

    const int numSamples = juce::jmax(0, rb->getReadBuffer().getNumSamples());
    m.drawAnalyserPath(g, *this, rb->getPropertyObject()->createPath({ 0, numSamples }, { -1.0f, 1.0f }, area, 0.0));
}

void OscilloscopeBase::drawWaveform(juce::Graphics& g, const juce::AudioSampleBuffer& buffer)
{
    if (rb == nullptr)
        return;

    const int numSamples = juce::jmax(0, buffer.getNumSamples());
    getDrawingMethods().drawAnalyserPath(g, *this,
                                         rb->getPropertyObject()->createPath({ 0, numSamples }, { -1.0f, 1.0f },
                                                                             getLocalBounds().toFloat(), 0.0));
}
} // namespace mivo
