/*
 * Hosts one TooltipBar as tile content, with no title bar and a height hint of 30.
 */
#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/widgets/TooltipBar.h"

namespace mivo
{
/** A status bar that shows the tooltip of the component under the mouse. */
class TooltipPanel : public FloatingTileContent,
                     public juce::Component
{
public:
    explicit TooltipPanel(FloatingTile* parent);
    ~TooltipPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    int getFixedHeightHint() const override { return 30; }

    void importProperties(const juce::var& object) override;

    // The bar exists from the constructor until the destructor resets it, so the reference must
    // not be kept longer than the panel.
    TooltipBar& getTooltipBar() noexcept { return *bar; }

    void resized() override;

private:
    void applyColours();

    std::unique_ptr<TooltipBar> bar;
};
} // namespace mivo
