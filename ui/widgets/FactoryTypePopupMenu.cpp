/*
 * Turns a factory's type tree into a popup menu, with fillPopupMenu letting the factory number the
 * entries and addEntries walking them recursively.
 */
#include "ui/widgets/FactoryTypePopupMenu.h"

namespace mivo
{
namespace
{
void addEntries(const std::vector<FactoryTypeMenu::Entry>& entries, juce::PopupMenu& m)
{
    for (const auto& e : entries)
    {
        if (e.isSubMenu)
        {
            juce::PopupMenu sub;
            // The sub-menu is filled before it is added, because addSubMenu takes it by value.
            addEntries(e.subMenu, sub);
            m.addSubMenu(e.name, sub);
        }
        else
        {
            m.addItem(e.id, e.name, true, false);
        }
    }
}
} // namespace

void addToPopupMenu(const FactoryTypeMenu& menu, juce::PopupMenu& m)
{
    addEntries(menu.entries, m);
}

int fillPopupMenu(FactoryType& factory, juce::PopupMenu& m, int startId)
{
    FactoryTypeMenu menu;
    const int next = factory.fillTypeMenu(menu, startId);
    addToPopupMenu(menu, m);
    return next;
}
} // namespace mivo
