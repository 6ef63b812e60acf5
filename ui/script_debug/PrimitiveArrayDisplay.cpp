/*
 * Paints an array of plain values as text, which is created anew from the array state on each
 * paint.
 */
#include "ui/script_debug/PrimitiveArrayDisplay.h"

namespace mivo
{
PrimitiveArrayDisplay::PrimitiveArrayDisplay(PooledUIUpdater* updater, const juce::var& value)
    : SimpleVarBody(value), array(updater, value)
{
    array.onRepaint = [this] { repaint(); };
    setSize(getPreferredWidth(), getPreferredHeight());
}

PrimitiveArrayDisplay* PrimitiveArrayDisplay::createIfPrimitiveArray(PooledUIUpdater* updater, const juce::var& value)
{
    if (! PrimitiveArrayState::isPrimitiveArray(value))
        return nullptr;

    // Ownership of the new display passes to the caller as a raw pointer.
    return new PrimitiveArrayDisplay(updater, value);
}

void PrimitiveArrayDisplay::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced(8);
    array.createText().draw(g, area.withSize(juce::jmax(area.getWidth(), 0), juce::jmax(area.getHeight(), 0)).toFloat());
}
} // namespace mivo
