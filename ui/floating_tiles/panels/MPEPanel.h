#pragma once

#include "modules/modulators/MPEModulator.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class MPEData;

/** The MPE modulators that the controller's MPE data has taken into MPE mode, one row each by
    display name. The list follows the data: assignments, removals, restored states and the mode
    (rows are dimmed while MPE mode is off). Listener calls may come from any thread; the rows are
    rebuilt on the message thread. */
class MPEPanel : public FloatingTileContent,
                 public juce::Component,
                 public MPEDataListener,
                 private juce::ListBoxModel,
                 private juce::AsyncUpdater
{
public:
    static constexpr int rowHeight = 24;

    explicit MPEPanel(FloatingTile* parent);
    ~MPEPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    /** The rows as shown: the display names of the live assigned modulators, in assignment order. */
    const juce::StringArray& getRowNames() const noexcept { return rowNames; }
    bool isMpeModeShown() const noexcept { return modeShown; }

    /** Reads the list and the mode from the MPE data again (message thread). */
    void rebuild();

    juce::ListBox& getList() noexcept { return list; }

    void onMpeModeChanged(bool) override { triggerAsyncUpdate(); }
    void onMpeModulatorAssigned(MPEModulator*, bool) override { triggerAsyncUpdate(); }
    void onMpeStateRestored() override { triggerAsyncUpdate(); }
    void onMpeModulatorSetChanged() override { triggerAsyncUpdate(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    int getNumRows() override { return rowNames.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void handleAsyncUpdate() override { rebuild(); }

    MPEData* getData() const;

    juce::ListBox list;
    juce::StringArray rowNames;
    bool modeShown = false;
};
} // namespace mivo
