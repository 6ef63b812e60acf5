/*
 * Turns a page's posted JSON into a checked call, and the callback's result into script text that
 * settles that call, with the id linking the two.
 */
#include "scripting/view/webview/WebViewBridgeMessage.h"

#include "toolkit/text/CheckedText.h"

#include <cmath>

namespace mivo
{
bool WebViewBridgeMessage::parse(const juce::String& json)
{
    juce::var message;

    if (CheckedText::parseJson(json, message).failed() || ! message.isObject())
        return false;

    const auto n = message["name"];
    const auto i = message["id"];
    const auto* args = message["args"].getArray();

    // The page numbers its calls from 1; anything else cannot be one of its promises.
    const bool numericId = i.isInt() || i.isInt64() || (i.isDouble() && std::isfinite((double) i));

    if (! n.isString() || n.toString().isEmpty() || ! numericId || args == nullptr)
        return false;

    const auto value = (double) i;

    // The upper bound is 2^53 - 1, so each accepted id is a whole number a double holds exactly
    // and the cast below loses nothing. An id of 1.5 fails the floor test.
    if (value < 1.0 || value > 9007199254740991.0 || value != std::floor(value))
        return false;

    name = n.toString();
    id = (juce::int64) value;
    // For example [5] gives 5, [5, 6] the whole array, and [[5]] the inner array [5].
    argument = args->isEmpty() ? juce::var() : args->size() == 1 ? args->getReference(0) : message["args"];
    return true;
}

juce::String WebViewBridgeMessage::createAnswer(const juce::var& result) const
{
    // Undefined, functions and other objects without a JSON form answer null.
    const bool writable = ! result.isUndefined() && ! result.isMethod()
                          && ! (result.isObject() && result.getDynamicObject() == nullptr);
    return "window.__mivoBridge.resolve(" + juce::String(id) + ", "
           + (writable ? juce::JSON::toString(result, true) : juce::String("null")) + ");";
}
} // namespace mivo
