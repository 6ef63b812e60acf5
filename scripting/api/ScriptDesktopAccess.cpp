/*
 * Holds the one desktop access shared by the whole process and falls back to a headless instance
 * while none is registered.
 */
#include "scripting/api/ScriptDesktopAccess.h"

#include <atomic>

namespace mivo::ScriptingApi
{
namespace
{
// Not owned: whoever registers an access keeps it alive until it is replaced.
std::atomic<ScriptDesktopAccess*> registeredDesktopAccess { nullptr };
}

void ScriptDesktopAccess::chooseFile(const FileRequest& request, std::function<void(juce::File)> onChosen)
{
    juce::ignoreUnused(request);

    if (onChosen)
        onChosen({});
}

ScriptDesktopAccess& ScriptDesktopAccess::get()
{
    static ScriptDesktopAccess headless;

    if (auto* a = registeredDesktopAccess.load())
        return *a;

    return headless;
}

ScriptDesktopAccess* ScriptDesktopAccess::set(ScriptDesktopAccess* access) noexcept
{
    return registeredDesktopAccess.exchange(access);
}
} // namespace mivo::ScriptingApi
