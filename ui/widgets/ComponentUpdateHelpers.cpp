/*
 * Applies table column definitions and cell values, given as dynamic objects, to combo boxes and
 * sliders. The setup functions configure a control from its definition and the value functions
 * then write a cell into it, all without notification, so a refresh doesn't look like a user edit.
 * Both value functions first pass the cell through unwrap().
 */
#include "ui/widgets/ComponentUpdateHelpers.h"

#include "dsp_network/core/ParameterRange.h"

namespace mivo::ComponentUpdateHelpers
{
namespace
{
juce::var unwrap(juce::var v)
{
    // A cell value may be an object holding its value, even nested.
    for (int depth = 0; v.isObject() && depth < 16; ++depth)
        v = v.getProperty("Value", juce::var::undefined());

    return v.isObject() ? juce::var::undefined() : v;
}
} // namespace

void ShiftSlider::mouseDown(const juce::MouseEvent& e)
{
    if (openTextBoxOnShiftClick(e))
        return;

    juce::Slider::mouseDown(e);
}

int getValueMode(const juce::var& columns, int columnIndex)
{
    juce::var definition;

    if (auto* a = columns.getArray(); a != nullptr && juce::isPositiveAndBelow(columnIndex, a->size()))
        definition = a->getReference(columnIndex);

    const auto mode = definition.getProperty("ValueMode", "ID").toString();
    // The order of the names must match the ValueMode enum, as the position is the result. The
    // comparison is case-sensitive.
    return juce::StringArray { "ID", "Index", "Text" }.indexOf(mode);
}

bool setComboBoxItems(juce::ComboBox& box, const juce::var& definition)
{
    auto* items = definition.isObject() ? definition.getProperty("items", {}).getArray() : nullptr;

    if (items == nullptr)
        return false;

    box.clear(juce::dontSendNotification);
    // JUCE reserves id 0 for "nothing selected", so ids start at 1.
    int id = 1;

    for (const auto& item : *items)
        box.addItem(item.toString(), id++);

    return true;
}

void setComboBoxValue(juce::ComboBox& box, int valueMode, const juce::var& value)
{
    const auto v = unwrap(value);

    if (v.isUndefined() || v.isVoid())
    {
        box.setSelectedId(0, juce::dontSendNotification);
        return;
    }

    switch (valueMode)
    {
        case ID:
        {
            const auto id = (int) v;

            // An id outside 1 to the item count keeps the present selection; only a missing value
            // clears it.
            if (id > 0 && id <= box.getNumItems())
                box.setSelectedId(id, juce::dontSendNotification);
            break;
        }
        case Index:
        {
            const auto i = (int) v;

            if (i != -1 && i < box.getNumItems())
                box.setSelectedItemIndex(i, juce::dontSendNotification);
            break;
        }
        // A text equal to an item selects that item; any other text is shown with no item
        // selected.
        case Text: box.setText(v.toString(), juce::dontSendNotification); break;
        default: break;
    }
}

void setSliderValue(juce::Slider& slider, const juce::var& value)
{
    const auto v = unwrap(value);

    if (! v.isUndefined())
        slider.setValue((double) v, juce::dontSendNotification);
}

bool setupSlider(juce::Slider& slider, const juce::var& definition, int rangeIdSet, bool callbackOnDrag)
{
    if (! definition.isObject())
        return false;

    const auto range = scriptnode::ParameterRange::fromDynamicObject(definition, rangeIdSet);
    const auto start = range.getStart();
    // An end below the start collapses to a single value: 5 to 2 becomes 5 to 5, the case
    // ShiftSlider's proportion override handles.
    slider.setRange(start, juce::jmax(range.getEnd(), start), range.getInterval());
    slider.setSkewFactor(range.getSkew(), false);

    const auto suffix = definition.getProperty("suffix", "").toString();

    if (slider.getTextValueSuffix() != suffix)
        slider.setTextValueSuffix(suffix);

    // Both a double-click and a single click with alt return to this value.
    if (definition.hasProperty("defaultValue"))
        slider.setDoubleClickReturnValue(true, (double) definition["defaultValue"], juce::ModifierKeys::altModifier);

    slider.setChangeNotificationOnlyOnRelease(! callbackOnDrag);

    if (auto* shift = dynamic_cast<SliderWithShiftTextBox*>(&slider))
        shift->setTextBoxEnabled((bool) definition.getProperty("showTextBox", true));

    const auto style = definition.getProperty("style", "").toString();

    // A missing or unknown style keeps the slider's present one.
    if (style == "Knob")
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    else if (style == "Horizontal")
        slider.setSliderStyle(juce::Slider::LinearBar);
    else if (style == "Vertical")
        slider.setSliderStyle(juce::Slider::LinearBarVertical);

    return true;
}
} // namespace mivo::ComponentUpdateHelpers
