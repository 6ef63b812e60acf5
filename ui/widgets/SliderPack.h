#pragma once

#include "toolkit/complex_data/SliderPackData.h"
#include "ui/widgets/BiPolarSliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A row of sliders over slider-pack data: what its drawing interface reads. The data
    editors' subsystem adds the sliders and the mouse editing. Its colours are JUCE's slider
    colour ids, set by its wrapper. */
class SliderPack : public juce::Component
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawSliderPackBackground(juce::Graphics& g, SliderPack& pack);
        virtual void drawSliderPackFlashOverlay(juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                                juce::Rectangle<int> sliderBounds, float intensity);
        virtual void drawSliderPackRightClickLine(juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw);
        virtual void drawSliderPackTextPopup(juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw);
    };

    /** The look the pack installs on itself and its bars: vertical bars in the thumb colour,
        growing from the middle for ranges around zero, and the pack's default drawing. */
    class SliderLookAndFeel : public BiPolarSliderLookAndFeel,
                              public LookAndFeelMethods
    {
    public:
        juce::Font getLabelFont(juce::Label&) override;

        void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                              juce::Slider& slider) override;
        void drawLinearSliderBackground(juce::Graphics&, int, int, int, int, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider&) override
        {
        }

        /** The vertical bar of a slider of that size, from its top edge (y) and height. */
        static juce::Range<float> getVerticalBar(const juce::Slider& slider, int height);
    };

    explicit SliderPack(SliderPackData* data = nullptr) : data(data) {}

    SliderPackData* getData() const { return data.get(); }

    int numSliders = 0;

    /** The slider the current mouse edit changes, -1 before any. */
    int draggedSliderIndex = -1;
    double draggedSliderValue = 0.0;

private:
    juce::WeakReference<SliderPackData> data;
};
} // namespace mivo
