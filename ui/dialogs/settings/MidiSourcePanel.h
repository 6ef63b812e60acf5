#pragma once

#include "ui/dialogs/settings/ToggleButtonListPanel.h"

namespace mivo
{
/** "MidiSources": a toggle list of MIDI input devices. It is built from an empty list of
    device names, checks that list every 4 seconds and so stays empty; a click enables or
    disables the input device of that name. */
class MidiSourcePanel : public ToggleButtonListPanel
{
public:
    static constexpr int checkIntervalMs = 4000;

    explicit MidiSourcePanel(FloatingTile* parent);

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    void toggleButtonWasClicked(ToggleButtonList* list, int index, bool value) override;
    void periodicCheckCallback(ToggleButtonList* list) override;

    int getNumEntries() const noexcept { return numEntries; }

private:
    /** The device names the list shows (kept empty). */
    static juce::StringArray getDeviceNames() { return {}; }

    int numEntries = 0;
};
} // namespace mivo
