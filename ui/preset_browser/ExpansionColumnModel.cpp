/*
 * Lists the root folders of the expansions as rows and reports a clicked row to the column's
 * listener under column index -1. The expansion handler is asked for anew on each use and may be
 * absent, in which case the list is empty. The row count has to be requested before painting or
 * clicking, because that call fills the entries both rely on.
 */
#include "ui/preset_browser/ExpansionColumnModel.h"

#include "controller/MainController.h"
#include "ui/preset_browser/PresetBrowser.h"

namespace mivo
{
PresetBrowserColumn::ExpansionColumnModel::ExpansionColumnModel(PresetBrowser* browser)
    : ColumnListModel(browser, -1, browser), ControlledObject(browser->getMainController())
{
    if (auto* h = getHandler())
    {
        setTotalRoot(h->getExpansionFolder());
        setRootDirectory(h->getExpansionFolder());
    }
}

ExpansionHandler* PresetBrowserColumn::ExpansionColumnModel::getHandler() const
{
    auto* mc = const_cast<ExpansionColumnModel*>(this)->getMainController();
    return mc != nullptr ? mc->getExpansionHandlerIfCreated() : nullptr;
}

int PresetBrowserColumn::ExpansionColumnModel::getNumRows()
{
    // Asking for the count rebuilds the rows, so an added or removed expansion shows up at the
    // next list update.
    entries.clearQuick();

    if (auto* h = getHandler())
        for (int i = 0; i < h->getNumExpansions(); ++i)
            if (auto* e = h->getExpansion(i))
                entries.add(e->getRootFolder());

    empty = entries.isEmpty();
    return entries.size();
}

void PresetBrowserColumn::ExpansionColumnModel::paintListBoxItem(int rowNumber, juce::Graphics& g, int width,
                                                                 int height, bool rowIsSelected)
{
    juce::String text;

    // The name stays empty when the expansion has no data; the row is still drawn.
    if (auto* h = getHandler())
        if (auto* e = h->getExpansion(rowNumber))
            if (e->getData() != nullptr)
                text = e->getName();

    if (rowNumber < entries.size())
        getPresetBrowserLookAndFeel().drawPresetBrowserListItem(g, -1, rowNumber, text,
                                                                { 0, 1, width, juce::jmax(0, height - 2) },
                                                                rowIsSelected && selectedIndex != -1, editMode,
                                                                isMouseHover(rowNumber));
}

void PresetBrowserColumn::ExpansionColumnModel::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    if (listener == nullptr || e.mouseWasDraggedSinceMouseDown())
        return;

    // Clicking row 2 while it is selected gives -1 and an empty file, which the browser takes as
    // the way back to its default root.
    selectedIndex = row == selectedIndex ? -1 : row;
    listener->selectionChanged(-1, selectedIndex, selectedIndex == -1 ? juce::File() : entries[row], false);
}
} // namespace mivo
