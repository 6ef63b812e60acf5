#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo::ScriptingApi
{
/** The parts of the desktop a script reaches: the system clipboard and the file chooser. They
    belong to the interface library, which registers the system's; without it (headless) the
    clipboard is empty and keeps nothing, and every chooser answers that no file was chosen.
*/
class ScriptDesktopAccess
{
public:
    virtual ~ScriptDesktopAccess() = default;

    virtual juce::String getClipboardText() { return {}; }
    virtual void copyToClipboard(const juce::String& text) { juce::ignoreUnused(text); }

    /** What a script asks to choose: a file to open or to save (asking before overwriting), or a folder. */
    struct FileRequest
    {
        juce::String title;
        juce::File start;
        juce::String wildcard;
        bool forSaving = false;
        bool directory = false;
    };

    /** Shows a chooser (message thread) and answers later with the choice, or an empty file. */
    virtual void chooseFile(const FileRequest& request, std::function<void(juce::File)> onChosen);

    /** The registered access, else the headless one. */
    static ScriptDesktopAccess& get();

    /** Registers an access (null restores the headless one); answers the one it replaced. */
    static ScriptDesktopAccess* set(ScriptDesktopAccess* access) noexcept;
};
} // namespace mivo::ScriptingApi
