#pragma once

#include "ui/dialogs/settings/ToggleButtonListPanel.h"

namespace mivo
{
/** "MidiChannelList": one toggle for "All Channels" and one per MIDI channel, editing the MIDI
    channel filter of the root chain. It reads the filter when it is made. */
class MidiChannelPanel : public ToggleButtonListPanel
{
public:
    explicit MidiChannelPanel(FloatingTile* parent);

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    void toggleButtonWasClicked(ToggleButtonList* list, int index, bool value) override;
    void periodicCheckCallback(ToggleButtonList*) override {}
};
} // namespace mivo
