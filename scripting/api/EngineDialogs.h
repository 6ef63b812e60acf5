#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo::ScriptingApi
{
/** Where the Engine object's questions, message windows and web links go. The system's own
    (the interface's asynchronous message boxes and `xdg-open`) serve by default; tests install one
    that records and answers, so they never wait for a person or start a browser. The boxes belong
    to the interface library, which registers them; without it a question is answered "Cancel" and
    a message goes to the log.

    Every function runs on the message thread.
*/
class EngineDialogs
{
public:
    virtual ~EngineDialogs() = default;

    /** Shows a question with "OK" and "Cancel" and answers later: true for "OK". */
    virtual void askOkCancel(const juce::String& title, const juce::String& markdownMessage, std::function<void(bool)> onAnswer) = 0;

    /** Shows a message window with the icon of the type (0 info, 1 warning, 2 question, 3 error). */
    virtual void showMessage(const juce::String& title, const juce::String& markdownMessage, int iconType) = 0;

    /** Opens a link that isWebLink accepted in the system's browser; false when no browser could start. */
    virtual bool openLink(const juce::String& url) = 0;

    /** The installed replacement, else the system's. */
    static EngineDialogs& get();

    /** Installs a replacement (null restores the system's); answers the one it replaced. */
    static EngineDialogs* set(EngineDialogs* replacement) noexcept;

    /** Registers the system's dialogs (the interface library does, once; null restores the headless
        ones); answers the ones it replaced. */
    static EngineDialogs* setSystem(EngineDialogs* system) noexcept;

    /** An http or https address with a host and nothing that a browser launcher could read as
        anything but one address: no spaces, quotes, backslashes, control or other characters
        outside those a URL is written with. */
    static bool isWebLink(const juce::String& text);
};
} // namespace mivo::ScriptingApi
