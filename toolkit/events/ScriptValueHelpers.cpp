/*
 * Orders script values, builds error text with a line number and recognises the reserved words of
 * the script language. Comparison picks its path by type: two numbers or undefined values go
 * through compareDoubles or threeWay, and what remains is equal or throws. Word lookup picks a
 * list by length, then compares characters without allocating. No function here keeps state
 * between calls.
 */
#include "toolkit/events/ScriptValueHelpers.h"

#include <cmath>

namespace mivo
{
namespace
{
// Undefined counts as a number here but void does not, so a void and a number fall through to the
// final return and compare equal.
bool isNumberOrUndefined(const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined();
}

template <typename T>
int threeWay(T a, T b) noexcept
{
    // Compares instead of subtracting, as the difference of two 64-bit integers can overflow.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareDoubles(double a, double b) noexcept
{
    // NaN goes after every number and equals NaN; a plain "unordered gives -1" breaks std::sort.
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);

    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);

    return threeWay(a, b);
}

bool matches(juce::String::CharPointerType text, const char* word) noexcept
{
    // Only the end of word or a mismatch stops the loop; text needs no terminator, as the caller
    // checks the lengths first.
    for (; *word != 0; ++word, ++text)
        if (*text != static_cast<juce::juce_wchar>(*word))
            return false;

    return true;
}
} // namespace

int compareScriptValues(const juce::var& a, const juce::var& b)
{
    if (isNumberOrUndefined(a) && isNumberOrUndefined(b))
    {
        // One double is enough to leave the integer path: 2 against 2.5 gives -1 here, whereas as
        // integers both would be 2 and equal. Two integers stay integers because a double can't
        // hold every 64-bit value exactly.
        if (a.isDouble() || b.isDouble())
            return compareDoubles(static_cast<double>(a), static_cast<double>(b));

        return threeWay(static_cast<juce::int64>(a), static_cast<juce::int64>(b));
    }

    const auto voidOrUndefined = [](const juce::var& v) { return v.isVoid() || v.isUndefined(); };

    if (voidOrUndefined(a) && voidOrUndefined(b))
        return 0;

    if (a.isArray() || a.isObject())
        throw juce::String("Can't compare arrays or objects");

    return 0;
}

juce::String formatLineError(int line, const juce::String& message)
{
    return "Line " + juce::String(line) + ": " + message;
}

bool isReservedWord(juce::String::CharPointerType start, int numCharacters) noexcept
{
    static const char* const words2[] = { "if", "in", "do", "or", nullptr };
    static const char* const words3[] = { "for", "reg", "let", "int", "new", "try", "var", "NaN", nullptr };
    static const char* const words4[] = { "void", "this", "true", "long", "else", "char", "enum",
                                          "case", "goto", "byte", "eval", "null", "with", nullptr };
    static const char* const words5[] = { "Synth", "float", "const", "while", "break", "false",
                                          "catch", "class", "final", "yield", "Array", "local", nullptr };
    static const char* const words6[] = { "Engine", "return", "delete", "double", "export", "public",
                                          "static", "switch", "global", "typeof", "inline", nullptr };
    static const char* const words7[] = { "Message", "Console", "Content", "default", "finally", "private", nullptr };
    static const char* const wordsLonger[] = { "continue", "protected", "volatile", "undefined", "function",
                                               "readLock", "writeLock", "namespace", "isDefined", nullptr };

    const char* const* list = nullptr;

    switch (numCharacters)
    {
        case 2: list = words2; break;
        case 3: list = words3; break;
        case 4: list = words4; break;
        case 5: list = words5; break;
        case 6: list = words6; break;
        case 7: list = words7; break;
        default:
            if (numCharacters < 8 || numCharacters > 16)
                return false;
            list = wordsLonger;
            break;
    }

    // The length test matters for the last list, which mixes lengths: without it "continue" would
    // match the first eight characters of "continued".
    for (; *list != nullptr; ++list)
        if (static_cast<int>(std::strlen(*list)) == numCharacters && matches(start, *list))
            return true;

    return false;
}

bool isReservedWord(const juce::String& identifier) noexcept
{
    return isReservedWord(identifier.getCharPointer(), identifier.length());
}
} // namespace mivo
