#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
class MainController;

/** The engine's simple boxes: a notice, an OK/Cancel question and a one-line name entry. Each
    may be asked for from any thread; it shows later on the message thread, without a modal
    loop, and hands its answer to the callback there.

    Icon types: 0 notice, 1 missing or invalid input, 2 question, 3 failure. With a controller
    whose interface holds a global scripted look-and-feel the box uses it. */
struct MessageBoxRequest
{
    enum Kind
    {
        Notice = 0,
        OkCancel,
        NameInput
    };

    Kind kind = Notice;
    juce::String title;
    juce::String text;
    int iconType = 0;

    /** The name editor's starting text (name entry only). */
    juce::String prefilled;
};

/** Answers boxes instead of a person (tests): true/false for a question, the entered text for a
    name (empty for cancel); the answer to a notice is ignored. Installed for its lifetime. */
class ScopedMessageBoxHook
{
public:
    using Hook = std::function<juce::var(const MessageBoxRequest&)>;

    explicit ScopedMessageBoxHook(Hook h);
    ~ScopedMessageBoxHook();

private:
    Hook previous;

    JUCE_DECLARE_NON_COPYABLE(ScopedMessageBoxHook)
};

void showMessageBox(const juce::String& title, const juce::String& message, int iconType, MainController* mc = nullptr);

/** onResult gets true only for "OK" (Return); "Cancel", Escape and closing give false. */
void showOkCancelBox(const juce::String& title, const juce::String& message, int iconType,
                     std::function<void(bool)> onResult, MainController* mc = nullptr);

/** Asks for the name of a what ("Tab", "Parameter"...); message is the request text (a default
    one when empty). onResult gets the text, or an empty text when cancelled. */
void showNameInputBox(const juce::String& what, const juce::String& message,
                      std::function<void(juce::String)> onResult, MainController* mc = nullptr);

/** The look of the engine's boxes for a controller (it may be null). */
std::unique_ptr<juce::LookAndFeel> createAlertLookAndFeel(MainController* mc);
} // namespace mivo
