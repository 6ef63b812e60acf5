#include "scripting/api/EngineDialogs.h"

#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "ui/dialogs/MessageBoxes.h"

#include <atomic>

namespace mivo::ScriptingApi
{
namespace
{
struct SystemDialogs final : EngineDialogs
{
    void askOkCancel(const juce::String& title, const juce::String& message, std::function<void(bool)> onAnswer) override
    {
        mivo::showOkCancelBox(title, message, 2, std::move(onAnswer));
    }

    void showMessage(const juce::String& title, const juce::String& message, int iconType) override
    {
        mivo::showMessageBox(title, message, iconType);
    }

    // An argument list, not a command line: the link never passes through a shell.
    bool openLink(const juce::String& url) override { return ProcessLauncher::openWithXdgOpen(url); }
};

std::atomic<EngineDialogs*> replacement { nullptr };

bool isUrlCharacter(juce::juce_wchar c)
{
    // The unreserved and reserved characters of a URL and '%' for escapes; '$' is left out, as
    // launchers hand the text on to scripts of their own.
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit(c)) || juce::String("-._~:/?#[]@!&'()*+,;=%").containsChar(c);
}
} // namespace

EngineDialogs& EngineDialogs::get()
{
    static SystemDialogs system;

    if (auto* r = replacement.load())
        return *r;

    return system;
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
