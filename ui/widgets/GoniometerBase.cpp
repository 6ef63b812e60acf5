/*
 * Turns the read buffer of a stereo ring buffer into dots on a square and draws them over its
 * diagonals. Each drawn frame replaces one entry in a circular set of dot lists and then passes
 * the whole set to the drawing methods. The data lock is tried first and held for the whole frame,
 * while the read-buffer lock covers only the making of the dots.
 */
#include "ui/widgets/GoniometerBase.h"

#include <cmath>

namespace mivo
{
juce::Point<float> GoniometerBase::getGoniometerPoint(float left, float right, float size)
{
    // Samples past full scale (infinities too) lie on the square's edge.
    const auto signedRoot = [](float v) {
        // The root spreads quiet samples outwards: 0.25 becomes 0.5.
        v = juce::jlimit(-1.0f, 1.0f, v);
        return v < 0.0f ? -std::sqrt(-v) : std::sqrt(v);
    };
    const auto a = 0.5f - signedRoot(left) * 0.5f;
    const auto b = 0.5f + signedRoot(right) * 0.5f;
    // A left sample of 0.25 with a silent right one in a square of 200 gives a = 0.25 and b = 0.5,
    // hence the point (75, 75) on a diagonal.
    return { (a + b) * 0.5f * size, (a + 1.0f - b) * 0.5f * size };
}

juce::RectangleList<float> GoniometerBase::createDots(const juce::AudioSampleBuffer& buffer, juce::Rectangle<int> square)
{
    juce::RectangleList<float> dots;

    if (buffer.getNumChannels() < 2)
        return dots;

    // The dots are spread evenly over the buffer: 1024 samples give a step of 8, and the last dot
    // reads sample 1016.
    const int step = buffer.getNumSamples() / numDots;
    const auto size = (float) square.getWidth();

    for (int n = 0; n < numDots; ++n)
    {
        const int i = n * step;
        const float left = buffer.getSample(0, i), right = buffer.getSample(1, i);

        // A pair that is not a number has no place: no dot.
        if (std::isnan(left) || std::isnan(right))
            continue;

        const auto p = getGoniometerPoint(left, right, size).translated((float) square.getX(), (float) square.getY());
        dots.addWithoutMerging({ p.x, p.y, 2.0f, 2.0f });
    }

    return dots;
}

void GoniometerBase::drawGoniometer(juce::Graphics& g)
{
    if (rb == nullptr)
        return;

    // A writer resizing the buffer wins: this frame is skipped.
    ReadWriteSpinLock::ScopedTryRead sl(rb->getDataLock());

    if (! sl.ok())
        return;

    const int s = juce::jmin(getWidth(), getHeight());
    const juce::Rectangle<int> square((getWidth() - s) / 2, (getHeight() - s) / 2, s, s);

    juce::Path grid;
    grid.startNewSubPath(square.getTopLeft().toFloat());
    grid.lineTo(square.getBottomRight().toFloat());
    grid.startNewSubPath(square.getBottomLeft().toFloat());
    grid.lineTo(square.getTopRight().toFloat());

    auto& m = getDrawingMethods();
    m.drawAnalyserGrid(g, *this, grid);

    // The index advances only once the lock is held, so a skipped frame leaves the stored lists
    // untouched.
    currentList = (currentList + 1) % numLists;

    {
        const juce::ScopedLock rl(rb->getReadBufferLock());
        dotLists[currentList] = createDots(rb->getReadBuffer(), square);
    }

    for (int j = 0; j < numLists; ++j)
        m.drawGridLines(g, *this, dotLists[(j + currentList) % numLists], j);
}
} // namespace mivo
