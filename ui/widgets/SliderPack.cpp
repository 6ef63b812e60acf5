#include "ui/widgets/SliderPack.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
void SliderPack::LookAndFeelMethods::drawSliderPackBackground(juce::Graphics& g, SliderPack& pack)
{
    g.setColour(findColourOr(pack, juce::Slider::backgroundColourId, juce::Colours::grey));
    g.fillRect(pack.getLocalBounds());
    g.setColour(findColourOr(pack, juce::Slider::textBoxOutlineColourId, juce::Colours::grey));
    g.drawRect(pack.getLocalBounds(), 1);
}

void SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay(juce::Graphics& g, SliderPack& pack, int,
                                                                juce::Rectangle<int> sliderBounds, float intensity)
{
    g.setColour(findColourOr(pack, juce::Slider::thumbColourId, juce::Colours::grey).withMultipliedAlpha(juce::jlimit(0.0f, 1.0f, intensity)));
    g.fillRect(sliderBounds.withY(0).withHeight(pack.getHeight()));
}

void SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine(juce::Graphics& g, SliderPack& pack,
                                                                  juce::Line<float> lineToDraw)
{
    g.setColour(findColourOr(pack, juce::Slider::trackColourId, juce::Colours::grey));
    g.drawLine(lineToDraw, 2.0f);
}

void SliderPack::LookAndFeelMethods::drawSliderPackTextPopup(juce::Graphics& g, SliderPack& pack,
                                                             const juce::String& textToDraw)
{
    const auto f = BuiltInTypefaces::sansBold.withHeight(14.0f);
    const auto w = (float) juce::jmin(pack.getWidth(), juce::roundToInt(f.getStringWidthFloat(textToDraw)) + 20);
    const auto box = juce::Rectangle<float>(0.0f, 0.0f, w, 20.0f).withCentre(pack.getLocalBounds().toFloat().getCentre());

    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.fillRoundedRectangle(box, 3.0f);
    g.setColour(juce::Colours::white);
    g.setFont(f);
    g.drawText(textToDraw, box, juce::Justification::centred, false);
}
} // namespace mivo
