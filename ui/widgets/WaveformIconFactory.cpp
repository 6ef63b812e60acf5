/*
 * Draws each basic waveform as an icon outline in a unit square whose y axis runs downwards, so 0
 * is the top edge; the names are registered first, then string compares pick the outline.
 */
#include "ui/widgets/WaveformIconFactory.h"

#include <cmath>

namespace mivo
{
namespace
{
const char* const waveformNames[] = { "sine", "triangle", "saw", "square", "noise" };
} // namespace

juce::StringArray WaveformIconFactory::getIdList() const
{
    for (auto* n : waveformNames)
        registerId(n);

    return ids;
}

juce::Path WaveformIconFactory::createPath(const juce::String& name) const
{
    getIdList();
    juce::Path p;

    // One period across the unit square, the zero line at its middle.
    if (name == "sine")
    {
        p.startNewSubPath(0.0f, 0.5f);

        // Thirty-two straight segments stand for the curve: at i = 8, x is 0.25 and y is 0.5 - 0.5
        // * 1 = 0, the crest at the top edge.
        for (int i = 1; i <= 32; ++i)
        {
            const auto x = (float) i / 32.0f;
            p.lineTo(x, 0.5f - 0.5f * std::sin(x * juce::MathConstants<float>::twoPi));
        }
    }
    else if (name == "triangle")
    {
        p.startNewSubPath(0.0f, 0.5f);
        p.lineTo(0.25f, 0.0f);
        p.lineTo(0.75f, 1.0f);
        p.lineTo(1.0f, 0.5f);
    }
    else if (name == "saw")
    {
        p.startNewSubPath(0.0f, 1.0f);
        p.lineTo(1.0f, 0.0f);
        p.lineTo(1.0f, 1.0f);
    }
    else if (name == "square")
    {
        p.startNewSubPath(0.0f, 1.0f);
        p.lineTo(0.0f, 0.0f);
        p.lineTo(0.5f, 0.0f);
        p.lineTo(0.5f, 1.0f);
        p.lineTo(1.0f, 1.0f);
        p.lineTo(1.0f, 0.0f);
    }
    else if (name == "noise")
    {
        // A fixed scribble: the icon must look the same every time.
        static constexpr float ys[] = { 0.5f, 0.1f, 0.8f, 0.3f, 0.95f, 0.2f, 0.6f, 0.0f, 0.7f, 0.4f, 1.0f, 0.25f, 0.5f };
        p.startNewSubPath(0.0f, ys[0]);

        // Dividing by the count less one puts the last of the 13 points at 12 / 12 = 1, the right
        // edge.
        for (int i = 1; i < (int) std::size(ys); ++i)
            p.lineTo((float) i / (float) (std::size(ys) - 1), ys[i]);
    }

    return p;
}
} // namespace mivo
