/*
 * In momentary mode press and release set the toggle state directly and bypass the base class;
 * otherwise both go on to juce::ToggleButton and its usual click handling.
 */
#include "ui/widgets/MomentaryToggleButton.h"

namespace mivo
{
void MomentaryToggleButton::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (isMomentary)
        setToggleState(true, juce::sendNotification);
    else
        juce::ToggleButton::mouseDown(e);
}

void MomentaryToggleButton::mouseUp(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (isMomentary)
        setToggleState(false, juce::sendNotification);
    else
        juce::ToggleButton::mouseUp(e);
}
} // namespace mivo
