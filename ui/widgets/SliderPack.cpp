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

//==============================================================================
juce::Font SliderPack::SliderLookAndFeel::getLabelFont(juce::Label&)
{
    return BuiltInTypefaces::sansRegular.withHeight(13.0f);
}

juce::Range<float> SliderPack::SliderLookAndFeel::getVerticalBar(const juce::Slider& slider, int height)
{
    const auto h = (double) height;
    const auto start = slider.getMinimum();
    const auto length = slider.getMaximum() - start;

    if (isBipolar(slider))
    {
        // Positive values rise from the middle, negative ones hang below it.
        const auto e = (-slider.getValue() - start) / length;
        const auto top = h * juce::jmin(e, 0.5);
        return juce::Range<float>::withStartAndLength((float) top, (float) (h * std::abs(0.5 - e)));
    }

    auto p = length != 0.0 ? juce::jlimit(0.0, 1.0, (slider.getValue() - start) / length) : 0.0;

    if (slider.getSkewFactor() != 1.0)
        p = std::pow(p, slider.getSkewFactor());

    const auto barHeight = p * h;
    return juce::Range<float>::withStartAndLength((float) (h - barHeight), (float) barHeight);
}

void SliderPack::SliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                                     juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The bars cover the whole slider, over the border JUCE leaves around bar styles.
    const auto width = slider.getWidth();
    const auto height = slider.getHeight();
    const auto enabled = slider.isEnabled();

    if (style != juce::Slider::LinearBarVertical)
    {
        g.fillAll(juce::Colour(0xfb333333));
        const auto alpha = enabled ? 0.8f : 0.4f;
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff888888).withAlpha(alpha), 0.0f, 0.0f,
                                               juce::Colour(0xff666666).withAlpha(alpha), 0.0f, (float) height, false));
        g.fillRect(getHorizontalBar(slider, width, height));
        return;
    }

    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));

    const auto bar = getVerticalBar(slider, height);
    const auto thumb = slider.findColour(juce::Slider::thumbColourId);
    const auto top = thumb.withMultipliedAlpha(enabled ? 1.0f : 0.4f);
    const auto bottom = withBrightnessTimes(thumb, 0.9f).withMultipliedAlpha(enabled ? 1.0f : 0.3f);
    const auto area = juce::Rectangle<float>(0.0f, bar.getStart(), (float) width + 1.0f, bar.getLength() + 1.0f);

    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, (float) height, false));
    g.fillRect(area);

    if (width > 4)
    {
        g.setColour(slider.findColour(juce::Slider::trackColourId));
        g.drawRect(area, 1.0f);
    }
}
} // namespace mivo
