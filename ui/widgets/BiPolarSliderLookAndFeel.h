#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base of bar-drawing slider looks: bars that grow from the middle when the range lies
    around zero. It draws nothing of its own. */
class BiPolarSliderLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** True when the range starts below 0 and ends above 0. */
    static bool isBipolar(const juce::Slider& slider);

    /** The horizontal bar of a slider of that size: from x 2 over the skewed share of width - 2,
        or, around zero, from the middle to the value without skew; from y 2 to the bottom. */
    static juce::Rectangle<float> getHorizontalBar(const juce::Slider& slider, int width, int height);
};
} // namespace mivo
