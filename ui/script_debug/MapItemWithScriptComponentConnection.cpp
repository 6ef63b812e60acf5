/*
 * Finds the pooled updater through the watched component's controller, with null for a missing
 * link, and supplies the fade step for highlights.
 */
#include "ui/script_debug/MapItemWithScriptComponentConnection.h"

#include "controller/MainController.h"

namespace mivo
{
namespace
{
PooledUIUpdater* updaterOf(ScriptingApi::Content::ScriptComponent* c)
{
    auto* mc = c != nullptr ? c->getController() : nullptr;
    return mc != nullptr ? mc->getPooledUIUpdater() : nullptr;
}
} // namespace

MapItemWithScriptComponentConnection::MapItemWithScriptComponentConnection(ScriptComponent* c, int w, int h)
    : SimpleTimer(updaterOf(c), true), component(c), width(w), height(h)
{
    setSize(w, h);
}

bool MapItemWithScriptComponentConnection::fade(float& flash)
{
    // 0.12 goes to 0.07, 0.02 and then 0; the next call returns false.
    const float before = flash;
    flash = juce::jmax(0.0f, flash - 0.05f);
    return flash != before;
}
} // namespace mivo
