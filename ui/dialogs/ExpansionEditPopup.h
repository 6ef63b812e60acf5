#pragma once

#include "ui/dialogs/ExpansionPopupBase.h"
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"

namespace mivo
{
/** Edits the info properties of the current expansion (each edit undoable) and lists its content. */
class ExpansionEditPopup : public ExpansionPopupBase
{
public:
    explicit ExpansionEditPopup(MainController* mc) : ExpansionPopupBase(mc) {}

    void rebuild() override;
    void resized() override;

    juce::PropertyPanel& getPropertyPanel() noexcept { return panel; }

    /** One row of the content table: the files of a type and their size. */
    static juce::String createContentRow(const juce::String& typeName, int items, juce::int64 bytes);

private:
    MvPropertyPanelLookAndFeel plaf;
    juce::PropertyPanel panel;
    int expansionType = 0;
};
} // namespace mivo
