/*
 * Works out where a component sits in its window and what lies behind it. Positions are asked of
 * the parent and the top-level component at each call, so nothing is cached here.
 */
#include "scripting/view/ComponentRenderTarget.h"

namespace mivo::DrawActions
{
juce::Rectangle<int> ComponentRenderTarget::getAreaInTopLevel() const
{
    auto* topLevel = component.getTopLevelComponent();
    return topLevel != nullptr ? topLevel->getLocalArea(&component, component.getLocalBounds()) : component.getLocalBounds();
}

juce::Rectangle<int> ComponentRenderTarget::getTopLevelBounds() const
{
    auto* topLevel = component.getTopLevelComponent();
    return topLevel != nullptr ? topLevel->getLocalBounds() : component.getLocalBounds();
}

juce::Image ComponentRenderTarget::createParentSnapshot(float scale) const
{
    auto* parent = component.getParentComponent();

    // An opaque component hides what is behind it, so the parent is not rendered.
    if (component.isOpaque() || parent == nullptr)
        return {};

    auto area = component.getBoundsInParent();

    if (component.isTransformed())
        area = area.transformedBy(component.getTransform());

    // Only the part inside the parent is rendered: x = -10 with width 50 leaves 40 columns, so the
    // image can be smaller than the component.
    area = area.getIntersection(parent->getLocalBounds());

    if (area.isEmpty())
        return {};

    return parent->createComponentSnapshot(area, true, scale);
}

std::optional<juce::String> ComponentRenderTarget::getParentName() const
{
    if (auto* parent = component.getParentComponent())
        return parent->getName();

    return std::nullopt;
}
} // namespace mivo::DrawActions
