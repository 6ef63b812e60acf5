#pragma once

#include "scripting/graphics/DrawActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::DrawActions
{
/** A component as the target of a replay: recorded drawing reaches the screen through this. The
    component must outlive the target (a target lives for one paint). */
class ComponentRenderTarget : public RenderTarget
{
public:
    explicit ComponentRenderTarget(const juce::Component& componentToUse) : component(componentToUse) {}

    const void* getIdentity() const override { return &component; }
    juce::Rectangle<int> getLocalBounds() const override { return component.getLocalBounds(); }
    juce::Rectangle<int> getAreaInTopLevel() const override;
    juce::Rectangle<int> getTopLevelBounds() const override;
    juce::Image createParentSnapshot(float scale) const override;
    std::optional<juce::String> getParentName() const override;
    const juce::NamedValueSet* getProperties() const override { return &component.getProperties(); }

private:
    const juce::Component& component;
};
} // namespace mivo::DrawActions
