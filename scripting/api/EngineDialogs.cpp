#include "scripting/api/EngineDialogs.h"

#include "scripting/interpreter/wrappers/ProcessLauncher.h"

#include <atomic>

namespace mivo::ScriptingApi
{
namespace
{
// Without the interface: nobody could answer, so the safe answer is given at once.
struct HeadlessDialogs final : EngineDialogs
{
    void askOkCancel(const juce::String& title, const juce::String&, std::function<void(bool)> onAnswer) override
    {
        juce::Logger::writeToLog("No dialog to ask \"" + title + "\": answered Cancel");

        if (onAnswer)
            onAnswer(false);
    }

    void showMessage(const juce::String& title, const juce::String& message, int) override
    {
        juce::Logger::writeToLog(title + ": " + message);
    }

    // An argument list, not a command line: the link never passes through a shell.
    bool openLink(const juce::String& url) override { return ProcessLauncher::openWithXdgOpen(url); }
};

std::atomic<EngineDialogs*> replacement { nullptr };
std::atomic<EngineDialogs*> registeredSystemDialogs { nullptr };

bool isUrlCharacter(juce::juce_wchar c)
{
    // The unreserved and reserved characters of a URL and '%' for escapes; '$' is left out, as
    // launchers hand the text on to scripts of their own.
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit(c)) || juce::String("-._~:/?#[]@!&'()*+,;=%").containsChar(c);
}
} // namespace

EngineDialogs& EngineDialogs::get()
{
    static HeadlessDialogs headless;

    if (auto* r = replacement.load())
        return *r;

    if (auto* s = registeredSystemDialogs.load())
        return *s;

    return headless;
}

EngineDialogs* EngineDialogs::setSystem(EngineDialogs* s) noexcept
{
    return registeredSystemDialogs.exchange(s);
}

EngineDialogs* EngineDialogs::set(EngineDialogs* r) noexcept
{
    return replacement.exchange(r);
}

bool EngineDialogs::isWebLink(const juce::String& text)
{
    const auto lower = text.toLowerCase();
    const auto schemeLength = lower.startsWith("https://") ? 8 : lower.startsWith("http://") ? 7 : 0;

    if (schemeLength == 0 || text.length() > 2048)
        return false;

    for (auto c : text)
        if (! isUrlCharacter(c))
            return false;

    const auto host = text.substring(schemeLength).upToFirstOccurrenceOf("/", false, false)
                          .upToFirstOccurrenceOf("?", false, false)
                          .upToFirstOccurrenceOf("#", false, false)
                          .fromLastOccurrenceOf("@", false, false);

    // The host without its port must not be empty.
    return host.upToLastOccurrenceOf(":", false, false).isNotEmpty();
}
} // namespace mivo::ScriptingApi
