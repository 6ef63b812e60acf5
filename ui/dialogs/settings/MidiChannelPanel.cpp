/*
 * Maps a list of 17 toggles onto the channel switches of the main synth chain. The constructor
 * copies the switches into the toggles, and each click writes one switch back.
 */
#include "ui/dialogs/settings/MidiChannelPanel.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
// The chain keeps this switch behind channels 0 to 15, while the list shows it first, so row and
// switch numbers differ: row 0 is switch 16, row 5 ("Channel 5") is switch 4.
constexpr int allChannelsSwitch = 16;

juce::StringArray channelNames()
{
    juce::StringArray names { "All Channels" };

    for (int c = 1; c <= 16; ++c)
        names.add("Channel " + juce::String(c));

    return names;
}
} // namespace

MidiChannelPanel::MidiChannelPanel(FloatingTile* parent) : ToggleButtonListPanel(parent, channelNames())
{
    auto* mc = getController();

    if (auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr)
    {
        // setValue() does not notify, so filling the rows does not write back to the filter.
        getList().setValue(0, chain->getChannelSwitch(allChannelsSwitch));

        for (int c = 1; c <= 16; ++c)
            getList().setValue(c, chain->getChannelSwitch(c - 1));
    }
}

const juce::Identifier& MidiChannelPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("MidiChannelList");
    return id;
}

void MidiChannelPanel::toggleButtonWasClicked(ToggleButtonList*, int index, bool value)
{
    auto* mc = getController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (chain == nullptr)
        return;

    // The filter is changed directly; the audio thread reads its switches atomically.
    if (index == 0)
        chain->setChannelSwitch(allChannelsSwitch, value);
    else if (juce::isPositiveAndBelow(index - 1, 16))
        chain->setChannelSwitch(index - 1, value);
}
} // namespace mivo
