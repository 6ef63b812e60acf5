#include "scripting/api/ScriptDesktopAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
namespace
{
// The system clipboard and JUCE's file chooser for the scripts.
struct SystemDesktopAccess final : ScriptingApi::ScriptDesktopAccess
{
    juce::String getClipboardText() override { return juce::SystemClipboard::getTextFromClipboard(); }
    void copyToClipboard(const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard(text); }

    void chooseFile(const FileRequest& request, std::function<void(juce::File)> onChosen) override
    {
        using Flags = juce::FileBrowserComponent::FileChooserFlags;
        int flags = 0;

        if (request.directory)
            flags = Flags::openMode | Flags::canSelectDirectories;
        else if (request.forSaving)
            flags = Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting;
        else
            flags = Flags::openMode | Flags::canSelectFiles;

        // The chooser owns itself until the user answers: its callback holds the last reference,
        // which is handed to the message loop to be dropped after the callback returned.
        auto chooser = std::make_shared<juce::FileChooser>(request.title, request.start, request.wildcard);

        chooser->launchAsync(flags, [chooser, onChosen](const juce::FileChooser& fc) mutable {
            const auto chosen = fc.getResult();
            juce::MessageManager::callAsync([keep = std::move(chooser)] {});

            if (onChosen)
                onChosen(chosen);
        });
    }
};

const bool systemDesktopAccessRegistered = [] {
    static SystemDesktopAccess access;
    ScriptingApi::ScriptDesktopAccess::set(&access);
    return true;
}();
} // namespace
} // namespace mivo
