/*
 * Registers hooks for the script debugger during static initialisation: a factory for the routing
 * manager's debug view and a check on where a view sits.
 */
#include "dsp_network/editor/routing/GlobalRoutingDebugComponent.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo
{
namespace
{
using RoutingManager = scriptnode::routing::GlobalRoutingManager;

// The views behind the script debugger's entries that the engine cannot make itself.
const bool scriptDebugPopupsRegistered = [] {
    DebugPopupMaker<RoutingManager>::set([](RoutingManager& manager) -> juce::Component* {
        return new RoutingManager::DebugComponent(RoutingManager::Ptr(&manager));
    });

    // The search starts at the parent, so the view itself does not count. A null view gives false.
    DebugInformation::getProcessorPanelCheck() = [](juce::Component* view) {
        for (auto* p = view != nullptr ? view->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
            if (dynamic_cast<ProcessorConnectedPanel*>(p) != nullptr)
                return true;

        return false;
    };

    return true;
}();
} // namespace
} // namespace mivo
