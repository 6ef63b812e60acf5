/*
 * Hands rotary sliders, linear sliders and toggle buttons to script functions. Without a
 * registered function a hook calls the base class and returns before any property is built.
 * Otherwise it collects the widget's state in a HookProperties object, with sliderIdentity and
 * engineColours adding the shared keys, and passes it to draw; if draw returns false, the base
 * class draws after all. Setting a key again replaces its value, which the linear hook relies on
 * for slider packs, so the order of the calls matters there.
 */
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ScriptedLookAndFeelProperties.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;
using Ids = ComponentColourIds;

namespace
{
// Adds the four colour keys shared by the three hooks. "bgColour" is read from the outline colour
// id, and a colour not set on the widget itself is passed as 0. Returns p so that the calls can be
// chained.
HookProperties& engineColours(HookProperties& p, const juce::Component& widget)
{
    return p.colour("bgColour", &widget, Ids::componentOutlineColourId)
        .colour("itemColour1", &widget, Ids::componentFillTopColourId)
        .colour("itemColour2", &widget, Ids::componentFillBottomColourId)
        .colour("textColour", &widget, Ids::componentTextColourId);
}

// The first keys of both slider hooks.
HookProperties& sliderIdentity(HookProperties& p, const juce::Slider& slider)
{
    return p.set("id", slider.getComponentID())
        .set("enabled", slider.isEnabled())
        .set("text", slider.getName())
        .area("area", slider.getLocalBounds());
}
} // namespace

// The function gets neither the position nor the two angles. It works from "valueNormalized",
// computed here from the slider's value, and has to choose its own arc.
void Laf::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider& slider)
{
    if (!isHookRegistered("drawRotarySlider"))
    {
        GlobalMivoLookAndFeel::drawRotarySlider(g, x, y, width, height, pos, startAngle, endAngle, slider);
        return;
    }

    // The function draws the value itself.
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, -1, -1);

    const auto value = slider.getValue();
    const auto valueText = slider.getTextFromValue(value);

    HookProperties p;
    // "valueAsText" and "valueSuffixString" carry the same string. "suffix" is passed separately
    // for a function that formats the number itself.
    sliderIdentity(p, slider)
        .set("valueAsText", valueText)
        .set("value", value)
        .set("valueNormalized", getSkewedProportion(slider, value))
        .set("valueSuffixString", valueText)
        .set("suffix", slider.getTextValueSuffix())
        .set("skew", slider.getSkewFactor())
        .set("min", slider.getMinimum())
        .set("max", slider.getMaximum())
        .set("clicked", slider.isMouseButtonDown())
        .set("hover", slider.isMouseOver());
    engineColours(p, slider).parentType(&slider);

    if (!draw(g, "drawRotarySlider", p.obj.get(), &slider))
        GlobalMivoLookAndFeel::drawRotarySlider(g, x, y, width, height, pos, startAngle, endAngle, slider);
}

void Laf::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (!isHookRegistered("drawLinearSlider"))
    {
        GlobalMivoLookAndFeel::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto value = slider.getValue();
    const auto valueText = slider.getTextFromValue(value);
    const auto twoValue = slider.getSliderStyle() == juce::Slider::TwoValueHorizontal
                          || slider.getSliderStyle() == juce::Slider::TwoValueVertical;
    // JUCE asserts in debug builds when getMinValue is called on a single-value slider, hence the
    // test. A two-value slider with its thumbs at 20 and 80 reports 20 and 80; any other style
    // reports 0 and 1, which say nothing about its limits. Those are in "min" and "max", and a
    // function should look at "style" before using the range keys.
    const auto rangeMin = twoValue ? slider.getMinValue() : 0.0;
    const auto rangeMax = twoValue ? slider.getMaxValue() : 1.0;

    HookProperties p;
    sliderIdentity(p, slider)
        .set("valueAsText", valueText)
        .set("valueSuffixString", valueText)
        .set("suffix", slider.getTextValueSuffix())
        .set("skew", slider.getSkewFactor())
        .set("style", (int) style)
        .set("min", slider.getMinimum())
        .set("max", slider.getMaximum())
        .set("value", value)
        .set("valueNormalized", getSkewedProportion(slider, value))
        .set("valueRangeStyleMin", rangeMin)
        .set("valueRangeStyleMax", rangeMax)
        .set("valueRangeStyleMinNormalized", getSkewedProportion(slider, rangeMin))
        .set("valueRangeStyleMaxNormalized", getSkewedProportion(slider, rangeMax))
        .set("clicked", slider.isMouseButtonDown())
        .set("hover", slider.isMouseOver());
    engineColours(p, slider);

    // A slider of a slider pack shows the pack's name and colours.
    if (auto* pack = slider.findParentComponentOfClass<SliderPack>())
    {
        // Has to run after sliderIdentity and engineColours, whose values for these five keys it
        // replaces. The colours come from the pack's JUCE slider colour ids instead of the
        // component ones, and one the pack does not set becomes 0 rather than leaving the slider's
        // own.
        p.set("text", pack->getName())
            .colour("bgColour", pack, juce::Slider::backgroundColourId)
            .colour("itemColour1", pack, juce::Slider::thumbColourId)
            .colour("itemColour2", pack, juce::Slider::textBoxOutlineColourId)
            .colour("textColour", pack, juce::Slider::trackColourId);
    }

    // Looked up from the slider even inside a pack: the search goes outwards through the parents.
    p.parentType(&slider);

    if (!draw(g, "drawLinearSlider", p.obj.get(), &slider))
        GlobalMivoLookAndFeel::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

// Like the sliders, a toggle button keeps its default look both when no function is registered and
// when draw returns false. "value" is the toggle state, while "down" is true only while the button
// is pressed.
void Laf::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    if (!isHookRegistered("drawToggleButton"))
    {
        GlobalMivoLookAndFeel::drawToggleButton(g, button, isHighlighted, isDown);
        return;
    }

    HookProperties p;
    p.area("area", button.getLocalBounds())
        .set("enabled", button.isEnabled())
        .set("text", button.getButtonText())
        .set("over", isHighlighted)
        .set("down", isDown)
        .set("value", button.getToggleState());
    engineColours(p, button).parentType(&button);

    if (!draw(g, "drawToggleButton", p.obj.get(), &button))
        GlobalMivoLookAndFeel::drawToggleButton(g, button, isHighlighted, isDown);
}
} // namespace mivo::ScriptingObjects
