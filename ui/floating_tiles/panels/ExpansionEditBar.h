/*
 * Declares a bar that listens to its buttons, its selector and the expansion handler at once. The
 * selector and the handler mirror each other through comboBoxChanged() and
 * currentExpansionChanged().
 */
#pragma once

#include "pools/expansion/ExpansionHandler.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/panels/ExpansionPathFactory.h"
#include "ui/widgets/MivoShapeButton.h"

namespace mivo
{
/** "ExpansionEditBar": a strip with the current-expansion selector, a button that creates an
    expansion folder and two that open the expansion popups. */
class ExpansionEditBar : public FloatingTileContent,
                         public juce::Component,
                         public juce::Button::Listener,
                         public ExpansionHandler::Listener,
                         public juce::ComboBox::Listener
{
public:
    // Selector id of the "No expansion" entry. Expansions take their list position plus one, so
    // this id stays unique for up to 4095 names.
    static constexpr int noExpansionId = 4096;

    explicit ExpansionEditBar(FloatingTile* parent);
    ~ExpansionEditBar() override;

    juce::Identifier getPanelTypeId() const override { return "ExpansionEditBar"; }
    int getFixedHeightHint() const override { return 28; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;
    void comboBoxChanged(juce::ComboBox* c) override;
    // The expansion passed in is ignored; the whole list is rebuilt from the handler.
    void expansionListChanged(Expansion*) override { refreshExpansionList(); }
    void currentExpansionChanged(Expansion* e) override;

    void refreshExpansionList();

    /** What the "New" button does with the chosen folder. */
    void createNewExpansion(const juce::File& folder);

    // Valid from construction on, as the constructor creates the selector and only the destructor
    // resets it.
    juce::ComboBox& getSelector() noexcept { return *expansionSelector; }
    juce::Button* getButton(const juce::String& name) const;

private:
    ExpansionHandler* getHandler() const;
    void showPopup(std::unique_ptr<juce::Component> popup, juce::Button* b);

    // Declared before the buttons, which are constructed with it, so that it is destroyed after
    // them.
    ExpansionPathFactory factory;
    juce::OwnedArray<MivoShapeButton> buttons;
    std::unique_ptr<juce::ComboBox> expansionSelector;
    // The dialog opened last; replacing it destroys the previous chooser.
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace mivo
