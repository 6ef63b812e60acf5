#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Orders two script values when script arrays are sorted: -1, 0 or 1.

    Numbers (int, 64-bit int, double, bool) and undefined compare as doubles when either side is
    a double, otherwise as integers. NaN sorts after every number and equals NaN, so the result is
    a strict weak ordering over numbers. Void and undefined on both sides are equal. An array or
    object on the left throws "Can't compare arrays or objects" as a juce::String. Every other
    pair (strings, for example) compares equal.
*/
int compareScriptValues(const juce::var& a, const juce::var& b);

/** "Line <line>: <message>". */
juce::String formatLineError(int line, const juce::String& message);

/** Whether an identifier is a reserved word of the script language (only lengths 2 to 16 can be). */
bool isReservedWord(const juce::String& identifier) noexcept;
bool isReservedWord(juce::String::CharPointerType start, int numCharacters) noexcept;
} // namespace mivo
