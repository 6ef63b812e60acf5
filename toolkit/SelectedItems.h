#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** An ordered set of selected items, each held once, in the order they were added. The engine's
    own form of a selection (a script's or a pattern's), with no change messages: nothing watches
    these, and a window's selection keeps its own set. */
template <typename Item>
class SelectedItems
{
public:
    void selectOnly (const Item& item)
    {
        items.clearQuick();
        items.add (item);
    }

    void addToSelection (const Item& item)
    {
        if (! isSelected (item))
            items.add (item);
    }

    void deselect (const Item& item) { items.removeFirstMatchingValue (item); }
    void deselectAll() { items.clear(); }

    bool isSelected (const Item& item) const { return items.contains (item); }
    int getNumSelected() const noexcept { return items.size(); }

    /** The item at the index, or a default item outside the range. */
    Item getSelectedItem (int index) const { return items[index]; }
    const juce::Array<Item>& getItemArray() const noexcept { return items; }

    const Item* begin() const noexcept { return items.begin(); }
    const Item* end() const noexcept { return items.end(); }

private:
    juce::Array<Item> items;
};
} // namespace mivo
