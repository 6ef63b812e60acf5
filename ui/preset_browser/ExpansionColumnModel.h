#pragma once

#include "controller/ControlledObject.h"
#include "pools/expansion/ExpansionHandler.h"
#include "ui/preset_browser/PresetBrowserColumn.h"

namespace mivo
{
/** The rows of the expansion column: the installed expansions. Clicking the selected one
    again returns the browser to the product's own presets. */
class PresetBrowserColumn::ExpansionColumnModel : public PresetBrowserColumn::ColumnListModel,
                                                  public ControlledObject
{
public:
    explicit ExpansionColumnModel(PresetBrowser* browser);

    void update() override {}

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;

    void setSelectedIndex(int newIndex) noexcept { selectedIndex = newIndex; }
    int getSelectedIndex() const noexcept { return selectedIndex; }

private:
    ExpansionHandler* getHandler() const;

    int selectedIndex = -1;
};
} // namespace mivo
