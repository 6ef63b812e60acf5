#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class FloatingTilePopup;

/** The popup a widget opens on a click from a floating-tile layout: a tile built from the layout,
    shown in the root tile's popup at an area relative to the widget; the next click closes it. */
class FloatingTileLayoutPopup
{
public:
    /** Closes current when it is still open, else opens the layout's tile (not opaque, named
        after its panel, sized to the area). Nothing happens without a layout object, for a widget
        inside a popup or outside any tile, or without a controller. Answers the popup now open. */
    static FloatingTilePopup* toggle(juce::Component& widget, const juce::var& layout, juce::Rectangle<int> area,
                                     FloatingTilePopup* current);
};
} // namespace mivo
