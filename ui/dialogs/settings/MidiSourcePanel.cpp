/*
 * Connects a toggle list to the driver's MIDI inputs: the list's timer compares the name count
 * with the stored one, and a click is turned into a device name for the driver.
 */
#include "ui/dialogs/settings/MidiSourcePanel.h"

#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
MidiSourcePanel::MidiSourcePanel(FloatingTile* parent) : ToggleButtonListPanel(parent, getDeviceNames())
{
    numEntries = 0;
    // The list does not start its timer itself; the base panel's destructor stops it.
    getList().startTimer(checkIntervalMs);
}

const juce::Identifier& MidiSourcePanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("MidiSources");
    return id;
}

void MidiSourcePanel::periodicCheckCallback(ToggleButtonList*)
{
    const auto names = getDeviceNames();

    if (names.size() != numEntries)
    {
        getList().rebuildList(names);
        numEntries = 0;
    }
}

void MidiSourcePanel::toggleButtonWasClicked(ToggleButtonList*, int index, bool value)
{
    const auto devices = juce::MidiInput::getAvailableDevices();
    // The row number is looked up in the devices present at the click; one past the end gives an
    // empty name, which is ignored.
    const auto name = juce::isPositiveAndBelow(index, devices.size()) ? devices[index].name : juce::String();

    if (name.isEmpty())
        return;

    if (auto* driver = dynamic_cast<AudioProcessorDriver*>(getController()))
        driver->toggleMidiInput(name, value);
}
} // namespace mivo
