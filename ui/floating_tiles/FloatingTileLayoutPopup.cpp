/*
 * Opens or closes a widget's popup through the tile around the widget. The caller keeps the
 * returned pointer and passes it back as current on the next click, which decides between opening
 * and closing.
 */
#include "ui/floating_tiles/FloatingTileLayoutPopup.h"

#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
FloatingTilePopup* FloatingTileLayoutPopup::toggle(juce::Component& widget, const juce::var& layout,
                                                   juce::Rectangle<int> area, FloatingTilePopup* current)
{
    // A widget inside a popup opens none of its own.
    if (layout.getDynamicObject() == nullptr || widget.findParentComponentOfClass<FloatingTilePopup>() != nullptr)
        return current;

    auto* tile = widget.findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return current;

    if (current != nullptr)
    {
        tile->showComponentInRootPopup(nullptr, &widget, {});
        return nullptr;
    }

    auto* mc = tile->getController();

    if (mc == nullptr)
        return nullptr;

    auto content = std::make_unique<FloatingTile>(mc, nullptr, layout);
    content->setOpaque(false);

    // The popup reads the content's name to decide on its title row and move button, and its
    // constructor takes its size from the content, so both are set before the handover.
    if (auto* panel = content->getCurrentContent())
        content->setName(panel->getName());

    content->setSize(area.getWidth(), area.getHeight());
    return tile->showComponentInRootPopup(std::move(content), &widget, area.getPosition());
}
} // namespace mivo
