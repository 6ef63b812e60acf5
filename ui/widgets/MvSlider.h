#pragma once

#include "ui/widgets/FilmstripLookAndFeel.h"
#include "ui/widgets/MacroControlledObject.h"
#include "ui/widgets/SliderWithShiftTextBox.h"
#include "ui/widgets/TouchAndHoldComponent.h"

#include <array>
#include <limits>

namespace mivo
{
/** The engine's knob and slider, bound to one module attribute. It shows the value in one of
    eight display modes, writes dragged values straight into the attribute (one undo step per
    drag), resets to the attribute's default on double-click and takes typed values after a
    shift-click. */
class MvSlider : public juce::Slider,
                 public SliderWithShiftTextBox,
                 public MacroControlledObject,
                 public juce::Slider::Listener,
                 public TouchAndHoldComponent
{
public:
    enum DisplayMode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    /** Stands for a middle point or step that is not given. */
    static constexpr double notGiven = std::numeric_limits<double>::max();

    /** Without the text box, an owner that sets the look-and-feel and colours first builds it once
        afterwards, with the default style (TextBoxLeft, editable, 80 x 20). */
    explicit MvSlider(const juce::String& name, bool buildTextBox = true);
    ~MvSlider() override;

    /** "20.0 Hz", "440 Hz", "2.5 kHz". */
    static juce::String frequencyToText(float hz);

    /** The number in the text, times 1000 when it holds "kHz". */
    static double textToFrequency(const juce::String& text);

    /** " Hz", " dB", " ms", "R" or "L" (by the sign of the pan value), "%", else empty. */
    static juce::String getSuffixForMode(int mode, double panValue);

    /** The default range of a mode, with its skew. */
    static juce::NormalisableRange<double> getRangeForMode(int mode);

    /** The skew that puts the centre at the middle of the travel; 1 when it cannot. */
    static double getSkewForCentre(double start, double end, double centre);

    void setDisplayMode(int mode);
    void setDisplayMode(int mode, double min, double max, double middle = notGiven, double stepSize = notGiven);
    void setDisplayRange(double min, double max, double middle = notGiven, double stepSize = notGiven);
    int getDisplayMode() const noexcept { return displayMode; }

    /** Owns the look-and-feel and makes it the current one (the previous one is deleted). */
    void setFilmstripLookAndFeel(std::unique_ptr<FilmstripLookAndFeel> newLookAndFeel);
    FilmstripLookAndFeel* getFilmstripLookAndFeel() const noexcept { return filmstripLookAndFeel.get(); }

    // MacroControlledObject
    void bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName) override;
    void refreshFromAttribute(juce::NotificationType n) override;
    juce::NormalisableRange<double> getValueRange() const override { return modeRange; }

    // juce::Slider
    juce::String getTextFromValue(double value) override;
    double getValueFromText(const juce::String& text) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    /** The name is the label the look-and-feel draws: a new one is painted at once. */
    void setName(const juce::String& newName) override;

    // SliderWithShiftTextBox
    void applyTextBoxValue(double newValue) override;

    // juce::Slider::Listener
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    // TouchAndHoldComponent
    void onTouchAndHold(juce::Point<int>) override { openContextMenu(); }

private:
    void applyModeRange();
    double& storedValueForMode();

    int displayMode = numModes;
    std::array<double, numModes> valuesPerMode {};
    double spareValue = 0.0; // what a slider without a mode stores
    double valueAtDragStart = 0.0;
    juce::NormalisableRange<double> modeRange { 0.0, 1.0 };
    std::unique_ptr<FilmstripLookAndFeel> filmstripLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MvSlider)
};
} // namespace mivo
