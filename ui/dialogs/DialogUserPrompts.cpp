/*
 * Gives the engine's file handlers a way to ask the user, through JUCE windows that return at once
 * and answer later by callback. A static initialiser registers the one prompt object, so no other
 * code has to call anything here.
 */
#include "controller/files/FileHandlerBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
namespace
{
/** The file handlers' questions as JUCE's asynchronous alert window and folder chooser. */
struct DialogUserPrompts final : FileHandlerBase::UserPrompts
{
    void askOkCancel(const juce::String& title, const juce::String& text, int messageType,
                     std::function<void(bool)> onAnswer) override
    {
        const auto icon = messageType == 2 ? juce::MessageBoxIconType::QuestionIcon
                                           : juce::MessageBoxIconType::WarningIcon;
        // JUCE reports 0 for Cancel and for a dismissed box, so both reach the caller as false.
        juce::AlertWindow::showOkCancelBox(icon, title, text, "OK", "Cancel", nullptr,
                                           juce::ModalCallbackFunction::create([onAnswer](int result)
                                                                               { onAnswer(result != 0); }));
    }

    void chooseFolder(const juce::String& title, std::function<void(juce::File)> onChosen) override
    {
        // The callback holds a share of its own chooser. Without it the chooser would be destroyed
        // when this method returns, and its window with it.
        auto chooser = std::make_shared<juce::FileChooser>(title, juce::File(), juce::String());
        chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                             [chooser, onChosen](const juce::FileChooser& fc) { onChosen(fc.getResult()); });
    }
};

// Must stay above promptsSet: statics of one source file are initialised from top to bottom.
DialogUserPrompts dialogPrompts;

// The engine asks through these whenever the interface library is linked in.
const bool promptsSet = [] {
    FileHandlerBase::setDefaultUserPrompts(&dialogPrompts);
    return true;
}();
} // namespace
} // namespace mivo
