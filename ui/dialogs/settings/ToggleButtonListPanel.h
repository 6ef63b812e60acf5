#pragma once

#include "ui/dialogs/settings/ToggleButtonList.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace mivo
{
/** What the two MIDI panels share: a toggle list in a viewport that shows a vertical scroll bar
    when needed, black with white text, drawn by the interface script's look-and-feel when the
    controller has a global one. */
class ToggleButtonListPanel : public FloatingTileContent,
                              public juce::Component,
                              public ToggleButtonList::Listener
{
public:
    ~ToggleButtonListPanel() override;

    /** The viewport inside the tile (nothing of it while the tile is folded, below the title
        when it shows one); the list takes the width less the scroll bar. */
    void resized() override;

    ToggleButtonList& getList() noexcept { return *list; }
    juce::Viewport& getViewport() noexcept { return *viewport; }
    bool hasScriptedLookAndFeel() const noexcept { return scriptLaf != nullptr; }

protected:
    ToggleButtonListPanel(FloatingTile* parent, const juce::StringArray& names);

private:
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<ToggleButtonList> list;
    std::unique_ptr<juce::LookAndFeel> scriptLaf;
};
} // namespace mivo
