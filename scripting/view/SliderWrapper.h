#pragma once

#include <array>
#include <optional>

#include "scripting/components/ValueControls.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class MvSlider;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script slider: an engine slider bound to the script processor's attribute
    at the component's index, with the component's mode, range, style, filmstrip and colours,
    and the value popup while the user drags. */
class SliderWrapper : public ScriptCreatedComponentWrapper,
                      public juce::Slider::Listener
{
public:
    SliderWrapper(ScriptContentComponent& content, int index);
    ~SliderWrapper() override;

    /** min below max, a step above 0, and both ends within plus or minus 100,000. */
    static bool isValidRange(double min, double max, double stepSize);

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    bool isAppliedInInitialPass(int propertyIndex) const override;
    void updateValue(const juce::var& newValue) override;
    void refreshFromProcessorAttribute() override;
    juce::Point<int> getValuePopupPosition(juce::Rectangle<int> widgetBounds) const override;
    juce::String getTextForValuePopup() override;

    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    MvSlider& getSlider() const;

private:
    using ScriptSlider = ScriptingApi::Content::ScriptSlider;

    ScriptSlider& getScriptSlider() const;
    juce::var property(int index) const;

    void updateSliderRange();
    void updateSliderStyle();
    void updateMouseSensitivity();
    void updateColours();
    void updateFilmstrip();
    void updateTooltip();
    void updateEnabledFlag();

    juce::String filmstripImageId;
    int numStrips = 0;
    double scaleFactor = 1.0;
    bool rangeIsValid = true;
    std::optional<std::array<juce::uint32, 4>> appliedColours; // as the wrapper last set them

    struct TextBoxStyle
    {
        juce::Slider::TextEntryBoxPosition position;
        bool readOnly;
        int width, height;
    };

    std::optional<TextBoxStyle> pendingTextBox; // held back while the constructor sets the widget up
};
} // namespace mivo::ScriptCreatedComponentWrappers
