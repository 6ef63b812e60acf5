/*
 * Connects the script engine's questions, messages and links to the interface's message boxes and
 * the system's link opener. It registers itself during static initialisation, so linking this code
 * in is enough.
 */
#include "scripting/api/EngineDialogs.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "ui/dialogs/MessageBoxes.h"

namespace mivo
{
namespace
{
// The script engine's questions and messages as the interface's own boxes.
struct EngineDialogBoxes final : ScriptingApi::EngineDialogs
{
    void askOkCancel(const juce::String& title, const juce::String& message, std::function<void(bool)> onAnswer) override
    {
        showOkCancelBox(title, message, 2, std::move(onAnswer));
    }

    void showMessage(const juce::String& title, const juce::String& message, int iconType) override
    {
        showMessageBox(title, message, iconType);
    }

    bool openLink(const juce::String& url) override { return ProcessLauncher::openWithXdgOpen(url); }
};

const bool engineDialogBoxesRegistered = [] {
    // A function-local static outlives this initialiser, so the registered pointer stays valid
    // after it returns.
    static EngineDialogBoxes boxes;
    ScriptingApi::EngineDialogs::setSystem(&boxes);
    return true;
}();
} // namespace
} // namespace mivo
