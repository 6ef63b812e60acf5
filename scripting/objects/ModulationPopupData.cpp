/*
 * Shields the widget's menu from empty functions and unknown sources: an index is tested against
 * sourceNames before a function sees it, and a refused call answers false or has no effect.
 */
#include "scripting/objects/ModulationPopupData.h"

namespace mivo
{
juce::String ModulationPopupData::getHeaderText() const
{
    return "Modulation for " + targetId;
}

bool ModulationPopupData::isValidSource(int sourceIndex) const noexcept
{
    return juce::isPositiveAndBelow(sourceIndex, sourceNames.size());
}

bool ModulationPopupData::query(int sourceIndex, bool connected) const
{
    return isValidSource(sourceIndex) && connectionQuery != nullptr && connectionQuery(sourceIndex, connected);
}

bool ModulationPopupData::canConnect(int sourceIndex) const
{
    return query(sourceIndex, false);
}

bool ModulationPopupData::isConnected(int sourceIndex) const
{
    return query(sourceIndex, true);
}

void ModulationPopupData::toggleConnection(int sourceIndex, bool add) const
{
    if (isValidSource(sourceIndex) && connectionToggle != nullptr)
        connectionToggle(sourceIndex, add);
}

void ModulationPopupData::openConnectionEditor() const
{
    if (connectionEditor != nullptr)
        connectionEditor(targetId);
}

// False tells the caller that nobody received the value, which is then still its own to handle.
bool ModulationPopupData::setValue(double value) const
{
    if (valueSetter == nullptr)
        return false;

    valueSetter(value);
    return true;
}
} // namespace mivo
