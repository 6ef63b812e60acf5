// Input: the text a page posts to the native web view's bridge when it calls a bound name. A
// message of the right shape gives an answer whose result part is JSON that reads back.

#include "FuzzSupport.h"

#include "scripting/view/webview/WebViewBridgeMessage.h"
#include "toolkit/text/CheckedText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    if (! CheckedText::isValidUTF8(data, size))
        return 0;

    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int) juce::jmin(size, (size_t) 1 << 20));
    WebViewBridgeMessage message;

    if (! message.parse(text))
        return 0;

    if (message.name.isEmpty() || message.id < 1)
        std::abort();

    const auto answer = message.createAnswer(message.argument);
    const auto prefix = "window.__mivoBridge.resolve(" + juce::String(message.id) + ", ";

    if (! answer.startsWith(prefix) || ! answer.endsWith(");"))
        std::abort();

    juce::var back;

    if (CheckedText::parseJsonValue(answer.substring(prefix.length(), answer.length() - 2), back).failed())
        std::abort();

    return 0;
}
