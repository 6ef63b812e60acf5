/*
 * Turns a stored 64-bit number into one toggle per choice and packs clicks back into a number. The
 * selection is the working copy in between: each refresh reads it again from the value, and a
 * click changes one bit before the whole mask is written.
 */
#include "ui/dialogs/settings/ToggleButtonListPropertyComponent.h"

namespace mivo
{
ToggleButtonListPropertyComponent::ToggleButtonListPropertyComponent(const juce::String& name, const juce::Value& v,
                                                                     const juce::StringArray& c)
    : juce::PropertyComponent(name, 25), list(c, this), value(v), choices(c)
{
    readSelection();
    addAndMakeVisible(list);
    setPreferredHeight(list.getHeight());
    refresh();
}

ToggleButtonListPropertyComponent::~ToggleButtonListPropertyComponent() = default;

void ToggleButtonListPropertyComponent::readSelection()
{
    const auto stored = (juce::int64) value.getValue();
    const bool negative = stored < 0;

    // The magnitude of the most negative number does not fit: its low 63 bits are all clear.
    const auto magnitude = negative ? (stored == std::numeric_limits<juce::int64>::min() ? 0 : -stored) : stored;

    // The sign is kept apart from the bits: a stored -5 gives magnitude 5, so choices 0 and 2 are
    // on.
    selection = juce::BigInteger(magnitude);
    selection.setNegative(negative);
}

void ToggleButtonListPropertyComponent::refresh()
{
    readSelection();

    for (int i = 0; i < choices.size(); ++i)
        list.setValue(i, selection[i]);
}

void ToggleButtonListPropertyComponent::resized()
{
    juce::PropertyComponent::resized();
    list.setBounds(getLookAndFeel().getPropertyComponentContentPosition(*this).withHeight(list.getHeight()));
}

void ToggleButtonListPropertyComponent::toggleButtonWasClicked(ToggleButtonList*, int index, bool v)
{
    if (index < 0)
        return;

    selection.setBit(index, v);

    // Packing stops at bit 62, which leaves the sign bit free. Turning on choice 1 in -5 writes
    // -7.
    juce::int64 mask = 0;

    for (int bit = 0; bit < 63; ++bit)
        if (selection[bit])
            mask |= (juce::int64) 1 << bit;

    value.setValue(selection.isNegative() ? -mask : mask);
}
} // namespace mivo
