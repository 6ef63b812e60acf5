#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** A page's call of a bound name as the native web view's bridge script posts it, the JSON text
    {"name": <text>, "id": <number>, "args": [...]}, and the answer that resolves the call's
    promise in the page. The text comes from the page: it is parsed with the checked parser and
    anything of another shape is refused.
*/
struct WebViewBridgeMessage
{
    juce::String name;
    juce::int64 id = 0;

    /** What the callback gets: a single argument as itself, several as an array, none as void. */
    juce::var argument;

    /** False, leaving the message unchanged, for text of any other shape. */
    bool parse(const juce::String& json);

    /** The page code that resolves the call with the result (written as JSON). */
    juce::String createAnswer(const juce::var& result) const;
};
} // namespace mivo
