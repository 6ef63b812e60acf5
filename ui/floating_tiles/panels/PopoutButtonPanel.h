/*
 * Declares a panel that holds one button, the layout data for its popup and the popup's size, and
 * that listens to its own button.
 */
#pragma once

#include "ui/lookandfeel/LookAndFeels.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** A text button that opens a whole tile layout of its own JSON in the root tile's popup. */
class PopoutButtonPanel : public juce::Component,
                          public FloatingTileContent,
                          public juce::Button::Listener
{
public:
    enum PopoutPropertyId
    {
        // Numbering continues after the common ids, so one index covers both ranges. A new id goes
        // before numPopoutPropertyIds and needs a case in getPropertyId and getDefaultValue, which
        // otherwise pass it to the base class.
        ButtonText = FloatingTileContent::numPropertyIds,
        Width,
        Height,
        PopoutData,
        numPopoutPropertyIds
    };

    explicit PopoutButtonPanel(FloatingTile* parent);
    ~PopoutButtonPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numPopoutPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    juce::TextButton& getButton() noexcept { return button; }

    void buttonClicked(juce::Button* b) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::var popoutData;
    // Same values as getDefaultValue gives, for a click before any import.
    int width = 300;
    int height = 300;
    // Declared before the button, so it is destroyed after it.
    BlackTextButtonLookAndFeel lookAndFeel;
    juce::TextButton button { "Unused" };
};
} // namespace mivo
