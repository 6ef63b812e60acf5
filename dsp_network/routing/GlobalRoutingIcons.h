#pragma once

#include "dsp_network/routing/GlobalRoutingManager.h"
#include "toolkit/graphics/PathFactory.h"

namespace scriptnode::routing
{
/** The icons of the routing views: "goto" on the viewer's rows, "new" and "debug" on the slot
    editors of the routing nodes. */
class GlobalRoutingManager::RoutingIcons : public mivo::PathFactory
{
public:
    juce::String getId() const override { return "RoutingIcons"; }
    juce::Path createPath (const juce::String& id) const override;
    juce::StringArray getIdList() const override { return { "goto", "new", "debug" }; }
};

/** The base of every view that watches a routing manager: the icons and a counted reference
    that keeps the manager (and through it the slots it lists) alive while the view is open. */
class GlobalRoutingManager::EditorBase : public RoutingIcons
{
public:
    explicit EditorBase (GlobalRoutingManager::Ptr m) : manager (std::move (m)) {}
    ~EditorBase() override = default;

protected:
    GlobalRoutingManager::Ptr manager;
};
} // namespace scriptnode::routing
