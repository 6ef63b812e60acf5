/*
 * Draws a spectrum display in layers: background, then grid, then the curve on top. drawSpectrum
 * takes the curve from the ring buffer's property object, while createGrid places its lines
 * through getXForFactor.
 */
#include "ui/widgets/FFTDisplayBase.h"

#include <cmath>

namespace mivo
{
// Factor 1 lands at 2.5 and factor 1000 at width - 2.5; at width 605, factor 5 gives 0.233 * 600 +
// 2.5, about 142.
float FFTDisplayBase::getXForFactor(float factor, float width)
{
    return std::log(factor) / std::log(1000.0f) * (width - 5.0f) + 2.5f;
}

juce::Path FFTDisplayBase::createGrid() const
{
    juce::Path grid;
    const auto w = (float) getWidth();

    for (auto k : { 5.0f, 50.0f, 500.0f })
    {
        const auto x = getXForFactor(k, w);
        grid.startNewSubPath(x, 0.0f);
        grid.lineTo(x, (float) getHeight());
    }

    return grid;
}

void FFTDisplayBase::drawSpectrum(juce::Graphics& g)
{
    auto& m = getDrawingMethods();
    const auto area = getLocalBounds().toFloat();
    m.drawAnalyserBackground(g, *this, area);

    juce::Path spectrum;

    if (rb != nullptr)
    {
        // Built in a unit height and scaled to the display.
        const int numSamples = juce::jmax(0, rb->getReadBuffer().getNumSamples());
        spectrum = rb->getPropertyObject()->createPath({ 0, numSamples }, { 0.0f, 1.0f }, area.withHeight(1.0f), 0.0);
        // These empty sub-paths stretch the path's bounds to the full unit box without making an
        // empty path count as drawable.
        spectrum.startNewSubPath(0.0f, 0.0f);
        spectrum.startNewSubPath(area.getWidth(), 1.0f);
        spectrum.applyTransform(juce::AffineTransform::scale(1.0f, area.getHeight()));
    }

    m.drawAnalyserGrid(g, *this, createGrid());

    if (! spectrum.isEmpty())
        m.drawAnalyserPath(g, *this, spectrum);
}
} // namespace mivo
