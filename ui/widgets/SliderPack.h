#pragma once

#include "toolkit/complex_data/SliderPackData.h"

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
