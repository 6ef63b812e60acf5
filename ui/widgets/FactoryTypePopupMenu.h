#pragma once

#include "modules/core/FactoryType.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Adds the entries of a factory's type menu to a popup menu: enabled, unticked items and
    sub-menus, in their order. */
void addToPopupMenu(const FactoryTypeMenu& menu, juce::PopupMenu& m);

/** The factory's types as popup menu items with ids from startId on; returns the id after the last one. */
int fillPopupMenu(FactoryType& factory, juce::PopupMenu& m, int startId);
} // namespace mivo
