#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class BlowFish;
}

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

    /** The same with a cipher made by the caller (whose key rules may differ). The text's UTF-8
        bytes and one zero byte are enciphered; decrypt answers empty for text that does not carry
        whole blocks, broken padding or bytes that are no UTF-8. */
    static juce::String encrypt(const juce::String& text, juce::BlowFish& cipher);
    static juce::String decrypt(const juce::String& text, juce::BlowFish& cipher);
};
} // namespace mivo
