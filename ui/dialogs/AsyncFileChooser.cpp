/*
 * Routes a file or folder choice to the installed hook, which answers before chooseFileAsync
 * returns, or else to a native chooser that answers later. Hooks nest: each ScopedFileChooserHook
 * saves the one it replaces, so they must be destroyed in reverse order of creation.
 */
#include "ui/dialogs/AsyncFileChooser.h"

#include <memory>

namespace mivo
{
namespace
{
ScopedFileChooserHook::Hook& currentChooserHook()
{
    static ScopedFileChooserHook::Hook hook;
    return hook;
}
} // namespace

ScopedFileChooserHook::ScopedFileChooserHook(Hook h) : previous(std::move(currentChooserHook()))
{
    currentChooserHook() = std::move(h);
}

ScopedFileChooserHook::~ScopedFileChooserHook()
{
    currentChooserHook() = std::move(previous);
}

void chooseFileAsync(const FileChooserRequest& request, std::function<void(juce::File)> onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto& hook = currentChooserHook())
    {
        auto result = hook(request);

        if (onResult)
            onResult(result);

        return;
    }

    // The chooser must outlive launchAsync: the callback owns it and lets it go once it ran.
    auto chooser = std::make_shared<juce::FileChooser>(request.title, request.start, request.patterns);

    int flags = request.saveMode ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
    flags |= request.chooseFolder ? juce::FileBrowserComponent::canSelectDirectories
                                  : juce::FileBrowserComponent::canSelectFiles;

    if (request.saveMode)
        flags |= juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync(flags, [chooser, onResult](const juce::FileChooser& fc) mutable {
        if (onResult)
            onResult(fc.getResult());

        // The chooser is still running this callback, so letting go of the last pointer here could
        // destroy it mid-call. The posted message takes the pointer and releases it after the
        // callback has returned.
        juce::MessageManager::callAsync([c = std::move(chooser)] {});
    });
}
} // namespace mivo
