/*
 * Picks, anew on each call, the handler that serves a scripted module's parameters, so a network
 * change takes effect at the next access.
 */
#include "scripting/modules/ScriptModuleParameters.h"

namespace mivo
{
ScriptParameterHandler& ScriptModuleParameters::forwarded() const
{
    return *holder.getCurrentNetworkParameterHandler(&content.getContentParameterHandler());
}

ScriptParameterHandler& ScriptModuleParameters::direct() const
{
    if (auto* n = holder.getActiveNetwork())
        return n->getNetworkParameterHandler();

    return content.getContentParameterHandler();
}
} // namespace mivo
