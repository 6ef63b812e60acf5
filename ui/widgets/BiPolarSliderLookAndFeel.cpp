/*
 * Computes the bar rectangle that a slider look fills, choosing between growth from the middle and
 * growth from the left.
 */
#include "ui/widgets/BiPolarSliderLookAndFeel.h"

namespace mivo
{
bool BiPolarSliderLookAndFeel::isBipolar(const juce::Slider& slider)
{
    return slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
}

juce::Rectangle<float> BiPolarSliderLookAndFeel::getHorizontalBar(const juce::Slider& slider, int width, int height)
{
    const auto start = slider.getMinimum();
    const auto length = slider.getMaximum() - start;
    // An empty range gives 0 here instead of a division by zero.
    const auto p = length != 0.0 ? (slider.getValue() - start) / length : 0.0;
    const auto usable = (double) (width - 2);

    // For range -1 to 1, value 0.5 and width 102, p is 0.75, so the bar starts at x 52 and is 25
    // wide.
    if (isBipolar(slider))
        return { (float) (usable * juce::jmin(p, 0.5) + 2.0), 2.0f, (float) (usable * std::abs(0.5 - p)),
                 (float) (height - 2) };

    auto factor = juce::jlimit(0.0, 1.0, p);

    if (slider.getSkewFactor() != 1.0)
        factor = std::pow(factor, slider.getSkewFactor());

    return { 2.0f, 2.0f, (float) (usable * factor), (float) (height - 2) };
}
} // namespace mivo
