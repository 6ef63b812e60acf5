#pragma once

#include "ui/widgets/SliderWithShiftTextBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::ComponentUpdateHelpers
{
/** The slider of table cells: a shift-click opens the text box instead of starting a drag. */
class ShiftSlider : public juce::Slider,
                    public SliderWithShiftTextBox
{
public:
    explicit ShiftSlider(const juce::String& name) : juce::Slider(name) {}
    ~ShiftSlider() override { deleteTextBox(); }

    void mouseDown(const juce::MouseEvent& e) override;

    /** 0 for a one-value range (a definition whose maximum is not above its minimum), where
        JUCE's division would give the painted thumb a NaN position. */
    double valueToProportionOfLength(double value) override
    {
        return getMaximum() > getMinimum() ? juce::Slider::valueToProportionOfLength(value) : 0.0;
    }
};

/** Value modes of combo-box cells: how the selection is read and written. */
enum ValueMode
{
    ID = 0,
    Index,
    Text
};

/** The column's "ValueMode" ("ID" when missing) as a ValueMode, -1 for any other text. */
int getValueMode(const juce::var& columns, int columnIndex);

/** Fills the box from the definition's "items" array (ids from 1); false, changing nothing, without one. */
bool setComboBoxItems(juce::ComboBox& box, const juce::var& definition);

/** Selects without notification; an object value is read through its "Value". */
void setComboBoxValue(juce::ComboBox& box, int valueMode, const juce::var& value);

/** Sets the value without notification; an undefined value changes nothing. */
void setSliderValue(juce::Slider& slider, const juce::var& value);

/** Range, suffix, double-click value, text box and style from the definition (range keys of the
    id set); false, changing nothing, when the definition is no object. */
bool setupSlider(juce::Slider& slider, const juce::var& definition, int rangeIdSet, bool callbackOnDrag);
} // namespace mivo::ComponentUpdateHelpers
