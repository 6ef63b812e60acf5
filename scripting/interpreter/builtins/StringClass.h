#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The built-in "String" class: the methods scripts call on string values. Strings are
    immutable; indexes count characters, not bytes.
*/
struct StringClass : public juce::DynamicObject
{
    StringClass();

    /** Blowfish in code-book mode, as base-64 "count.chars" text; empty for an empty key. */
    static juce::String encrypt(const juce::String& text, const juce::String& key);
    static juce::String decrypt(const juce::String& text, const juce::String& key);
};
} // namespace mivo
