/*
 * Implements the methods scripts call on strings, plus the Blowfish text encryption that native
 * code can call too. The constructor registers free functions by script name; they take the string
 * and its arguments from the native call record, convert them through ScriptValueHelpers and
 * return a new value. Functions whose result can far outgrow the input first work out its size and
 * ask ScriptMemory, and throw a message text when refused. The functions keep no state between
 * calls. The script versions of encrypt and decrypt go through the static StringClass overloads,
 * which make a cipher from the key and pass it on.
 */
#include "scripting/interpreter/builtins/StringClass.h"

#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/SyntaxTree.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/text/CheckedText.h"

#include <juce_cryptography/juce_cryptography.h>

namespace mivo
{
namespace
{
// Named, as the array class has methods of the same names.
namespace string_methods
{
using Args = const juce::var::NativeFunctionArgs&;

juce::String text(Args a)
{
    return ScriptValueHelpers::toText(a.thisObject);
}

// A missing argument becomes void instead of a read past the end of the array. Read as an int,
// void counts as 0.
juce::var argument(Args a, int index)
{
    return index < a.numArguments ? a.arguments[index] : juce::var();
}

juce::String textArgument(Args a, int index)
{
    return ScriptValueHelpers::toText(argument(a, index));
}

int intArgument(Args a, int index)
{
    return static_cast<int>(argument(a, index));
}

juce::var substring(Args a)
{
    return text(a).substring(intArgument(a, 0), intArgument(a, 1));
}

// Case-sensitive, -1 when absent. An empty search is found at 0 here, while lastIndexOf answers -1
// for it.
juce::var indexOf(Args a)
{
    return text(a).indexOf(textArgument(a, 0));
}

juce::var charAt(Args a)
{
    const auto t = text(a);
    const int i = intArgument(a, 0);

    // Tested first: i + 1 overflows at the top of the int range.
    return juce::isPositiveAndBelow(i, t.length()) ? t.substring(i, i + 1) : juce::String();
}

// Answers 0 for an index outside the text, so a script can't tell that from a character by an
// error.
juce::var charCodeAt(Args a)
{
    const auto t = text(a);
    const int i = intArgument(a, 0);
    return juce::isPositiveAndBelow(i, t.length()) ? static_cast<int>(t[i]) : 0;
}

// Uses only its argument, not the string it is called on. A code that UTF-32 cannot represent
// gives an empty string, as does 0, which would end the text.
juce::var fromCharCode(Args a)
{
    const auto code = static_cast<juce::juce_wchar>(intArgument(a, 0));
    return juce::CharPointer_UTF32::canRepresent(code) && code != 0 ? juce::String::charToString(code) : juce::String();
}

juce::var replace(Args a)
{
    const auto search = textArgument(a, 0);

    if (search.isEmpty())
        return text(a);

    // The result is measured before it is built: a short text can stand for a very long one.
    const auto t = text(a);
    const auto replacement = textArgument(a, 1);
    const auto searchBytes = search.getNumBytesAsUTF8();
    const auto replacementBytes = replacement.getNumBytesAsUTF8();

    // Only a longer replacement can make the text grow, so an equal or shorter one skips the
    // measuring.
    if (replacementBytes > searchBytes)
    {
        size_t resultBytes = t.getNumBytesAsUTF8();

        // The search goes on after the whole match, as the replacing does, so overlaps are not
        // counted: "aaa" holds "aa" once.
        for (int i = t.indexOf(search); i >= 0; i = t.indexOf(i + search.length(), search))
        {
            // Each match adds the difference in bytes: replacing "a" by "xyz" in "aba" gives 3 + 2
            // + 2 = 7. The limit is tested at each step, so counting stops as soon as the result
            // is too long.
            resultBytes += replacementBytes - searchBytes;

            if (resultBytes > maxScriptStringBytes)
                throw juce::String("String too long");
        }

        if (!ScriptMemory::mayMakeText(resultBytes))
            throw juce::String(ScriptMemory::outOfMemoryMessage);
    }

    return t.replace(search, replacement);
}

/** The pieces juce::StringArray::addTokens cuts the text into at every breakCharacter. */
size_t countPieces(const juce::String& t, juce::juce_wchar breakCharacter)
{
    // Starts at one because n breaks cut a text into n + 1 pieces: "a,b," has two commas and three
    // pieces, the last one empty. An empty text counts as one although addTokens makes none, which
    // only reserves a little too much.
    size_t numPieces = 1;

    for (auto p = t.getCharPointer(); !p.isEmpty(); ++p)
        if (*p == breakCharacter)
            ++numPieces;

    return numPieces;
}

// Only the first character of the separator cuts: "a, b" split at ", " gives "a" and " b". An
// empty separator gives one piece per character, and an empty text answers void rather than an
// empty array.
juce::var split(Args a)
{
    const auto t = text(a);
    const auto separator = textArgument(a, 0);

    // Every piece is a string of its own, so a split may take many times the text's size: the
    // pieces, at worst one per character, are counted before any is made.
    const auto numPieces = separator.isEmpty() ? static_cast<size_t>(t.length()) : countPieces(t, separator[0]);

    // A piece's text takes a small block of its own beside its place in the list.
    const auto textBytes = t.getNumBytesAsUTF8();
    constexpr size_t pieceTextBytes = 32;

    // Covers both lists at once, as the StringArray and the script array exist together while the
    // pieces are copied. With 64-bit pointers a piece counts 16 + 8 + 32 = 56 bytes, so 1000 ASCII
    // characters split one by one ask for 56000 + 1000 bytes.
    if (!ScriptMemory::mayAllocate(numPieces * (sizeof(juce::var) + sizeof(juce::String) + pieceTextBytes) + textBytes))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    juce::StringArray pieces;

    if (!ScriptMemory::mayGrow(pieces.strings, static_cast<juce::int64>(numPieces)))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    pieces.ensureStorageAllocated(static_cast<int>(numPieces));

    if (separator.isEmpty())
    {
        for (auto p = t.getCharPointer(); !p.isEmpty(); ++p)
            pieces.add(juce::String::charToString(*p));
    }
    else
    {
        pieces.addTokens(t, separator.substring(0, 1), {});
    }

    if (pieces.isEmpty())
        return {};

    juce::var result { juce::Array<juce::var>() };
    auto* array = result.getArray();

    // Asked while the new array is still empty, so a refusal throws before any piece is copied
    // into it.
    if (!ScriptMemory::mayAllocate(ScriptMemory::arrayBlockBytes(pieces.size(), sizeof(juce::var)))
        || !ScriptMemory::mayKeepNewArray(result, static_cast<size_t>(pieces.size()) * (sizeof(juce::var) + pieceTextBytes) + textBytes))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    array->ensureStorageAllocated(pieces.size());

    for (auto& p : pieces)
        array->add(p);

    return result;
}

// Starts a word at each run of digits or capitals; other characters join the current word.
// "getMIDINote2" gives "get", "MIDINote" and "2", as the capitals run on into the N, while "2nd"
// stays whole. White space is removed first and so separates nothing: "foo bar" is one word.
juce::var splitCamelCase(Args a)
{
    const auto t = text(a).removeCharacters(" \t\n\r");
    juce::Array<juce::var> words;
    juce::String current;

    // Stores the word collected so far and starts a new one. The empty test keeps a text that
    // begins with a capital or digit from producing an empty first word.
    const auto flush = [&] {
        if (current.isNotEmpty())
        {
            if (!ScriptMemory::mayGrow(words, words.size() + 1))
                throw juce::String(ScriptMemory::outOfMemoryMessage);

            words.add(current);
        }

        current = {};
    };

    for (auto p = t.getCharPointer(); !p.isEmpty();)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isDigit(c))
        {
            flush();

            while (juce::CharacterFunctions::isDigit(*p))
                current << juce::String::charToString(*p++);
        }
        else if (juce::CharacterFunctions::isUpperCase(c))
        {
            flush();

            while (juce::CharacterFunctions::isUpperCase(*p))
                current << juce::String::charToString(*p++);
        }
        else
        {
            current << juce::String::charToString(c);
            ++p;
        }
    }

    flush();
    return words;
}

juce::var lastIndexOf(Args a)
{
    const auto search = textArgument(a, 0);
    return search.isEmpty() ? -1 : text(a).lastIndexOf(search);
}

juce::var toLowerCase(Args a) { return text(a).toLowerCase(); }
juce::var toUpperCase(Args a) { return text(a).toUpperCase(); }

// Cuts at single spaces and joins with single spaces, so repeated spaces survive as empty words:
// "big  drum" becomes "Big  Drum". Only the first character of a word changes; the rest keeps its
// case.
juce::var capitalize(Args a)
{
    const auto t = text(a);
    const auto numWords = countPieces(t, ' ');
    juce::StringArray words;

    if (!ScriptMemory::mayGrow(words.strings, static_cast<juce::int64>(numWords)))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    words.ensureStorageAllocated(static_cast<int>(numWords));
    words.addTokens(t, " ", {});

    for (auto& w : words)
        w = w.substring(0, 1).toUpperCase() + w.substring(1);

    return words.joinIntoString(" ");
}

// Text that does not parse answers void, and whatever the parser left in result is dropped.
juce::var parseAsJSON(Args a)
{
    juce::var result;
    return CheckedText::parseJson(text(a), result).wasOk() ? result : juce::var();
}

juce::var trim(Args a) { return text(a).trim(); }

juce::var concat(Args a)
{
    auto t = text(a);
    auto numBytes = t.getNumBytesAsUTF8();

    // The total is tested before each append, so t is not grown past the limit. The extra byte
    // asked for is the closing zero.
    for (int i = 0; i < a.numArguments; ++i)
    {
        const auto piece = ScriptValueHelpers::toText(a.arguments[i]);
        numBytes += piece.getNumBytesAsUTF8();

        if (numBytes > maxScriptStringBytes)
            throw juce::String("String too long");

        if (!ScriptMemory::mayMakeText(numBytes + 1))
            throw juce::String(ScriptMemory::outOfMemoryMessage);

        t << piece;
    }

    return t;
}

// The StringClass qualifier is needed: inside this namespace the plain name finds this function
// first.
juce::var encrypt(Args a) { return StringClass::encrypt(text(a), textArgument(a, 0)); }
juce::var decrypt(Args a) { return StringClass::decrypt(text(a), textArgument(a, 0)); }

juce::var contains(Args a) { return text(a).contains(textArgument(a, 0)); }

// Answers 0 unless the text ends in a digit: "Track12" gives 12, "12 bars" gives 0.
juce::var getTrailingIntValue(Args a)
{
    const auto t = text(a);

    if (t.isEmpty() || !juce::CharacterFunctions::isDigit(t.getLastCharacter()))
        return 0;

    return t.getTrailingIntValue();
}

// Read as 64 bits, so "3000000000" keeps its value although it exceeds an int.
juce::var getIntValue(Args a)
{
    return text(a).getLargeIntValue();
}

juce::var hash(Args a)
{
    juce::uint64 h = 0;

    for (auto p = text(a).getCharPointer(); !p.isEmpty(); ++p)
        h = h * 101 + static_cast<juce::uint64>(*p);

    return static_cast<juce::int64>(h);
}

// The four cutting methods leave out the search text and respect case. For "a/b/c" and "/" they
// give "b/c", "c", "a" and "a/b", in the order they stand here. When the search is absent this one
// answers an empty string; the other three answer the whole text.
juce::var fromFirstOccurrenceOf(Args a) { return text(a).fromFirstOccurrenceOf(textArgument(a, 0), false, false); }

juce::var fromLastOccurrenceOf(Args a)
{
    const auto search = textArgument(a, 0);
    return search.isEmpty() ? text(a) : text(a).fromLastOccurrenceOf(search, false, false);
}

juce::var upToFirstOccurrenceOf(Args a) { return text(a).upToFirstOccurrenceOf(textArgument(a, 0), false, false); }

juce::var upToLastOccurrenceOf(Args a)
{
    const auto search = textArgument(a, 0);
    return search.isEmpty() ? text(a) : text(a).upToLastOccurrenceOf(search, false, false);
}

// Null for an empty key, which the callers turn into an empty result. The byte count decides which
// part of the key is used, at most 72 bytes, so changing this formula makes texts enciphered
// earlier unreadable for keys it affects.
std::unique_ptr<juce::BlowFish> makeCipher(const juce::String& key)
{
    const int numBytes = juce::jmin(72, key.length(), static_cast<int>(key.getNumBytesAsUTF8()));

    if (numBytes <= 0)
        return {};

    return std::make_unique<juce::BlowFish>(key.toRawUTF8(), numBytes);
}
} // namespace string_methods
} // namespace

juce::String StringClass::encrypt(const juce::String& t, const juce::String& key)
{
    auto cipher = string_methods::makeCipher(key);
    return cipher != nullptr ? encrypt(t, *cipher) : juce::String();
}

juce::String StringClass::decrypt(const juce::String& t, const juce::String& key)
{
    auto cipher = string_methods::makeCipher(key);
    return cipher != nullptr ? decrypt(t, *cipher) : juce::String();
}

juce::String StringClass::encrypt(const juce::String& t, juce::BlowFish& cipher)
{
    // The closing zero is enciphered too, and decrypt finds the end of the text by it. The cipher
    // then pads to whole blocks of 8 bytes: "hello" takes 5 + 1 = 6 bytes, is padded to 8, and the
    // result starts with "8.".
    juce::MemoryBlock data(t.toRawUTF8(), t.getNumBytesAsUTF8() + 1);
    cipher.encrypt(data);
    return data.toBase64Encoding();
}

juce::String StringClass::decrypt(const juce::String& t, juce::BlowFish& cipher)
{
    const int dot = t.indexOfChar('.');

    if (dot <= 0)
        return {};

    // The count before the dot is outside input: it must fit what the text can carry.
    const auto count = t.substring(0, dot).getLargeIntValue();
    const auto payloadChars = static_cast<juce::int64>(t.length() - dot - 1);

    // Each character carries 6 bits, so 11 characters after the dot allow at most (66 + 7) / 8 = 9
    // bytes: a count of 8 passes, 16 does not. This must come before the decoding, which sizes its
    // block by the count. The digits are tested apart because number parsing would read "8x" as 8.
    if (count <= 0 || count > (payloadChars * 6 + 7) / 8 || count % 8 != 0 || !t.substring(0, dot).containsOnly("0123456789"))
        return {};

    juce::MemoryBlock data;

    if (!data.fromBase64Encoding(t))
        return {};

    // A wrong key gives broken padding or bytes that are no text: nothing, rather than garbage.
    const auto size = cipher.decrypt(data.getData(), data.getSize());

    if (size < 0)
        return {};

    const auto* plain = static_cast<const char*>(data.getData());
    // Stops at the enciphered zero byte, or at size when there is none, so the read stays inside
    // the decrypted data.
    const auto length = strnlen(plain, static_cast<size_t>(size));

    if (! CheckedText::isValidUTF8(plain, length))
        return {};

    return juce::String::fromUTF8(plain, static_cast<int>(length));
}

// A new script method needs a function taking the native arguments and a line here; the identifier
// is the name scripts use.
StringClass::StringClass()
{
    setMethod(MIVO_STATIC_ID("substring"), string_methods::substring);
    setMethod(MIVO_STATIC_ID("indexOf"), string_methods::indexOf);
    setMethod(MIVO_STATIC_ID("charAt"), string_methods::charAt);
    setMethod(MIVO_STATIC_ID("charCodeAt"), string_methods::charCodeAt);
    setMethod(MIVO_STATIC_ID("fromCharCode"), string_methods::fromCharCode);
    setMethod(MIVO_STATIC_ID("replace"), string_methods::replace);
    setMethod(MIVO_STATIC_ID("split"), string_methods::split);
    setMethod(MIVO_STATIC_ID("splitCamelCase"), string_methods::splitCamelCase);
    setMethod(MIVO_STATIC_ID("lastIndexOf"), string_methods::lastIndexOf);
    setMethod(MIVO_STATIC_ID("toLowerCase"), string_methods::toLowerCase);
    setMethod(MIVO_STATIC_ID("toUpperCase"), string_methods::toUpperCase);
    setMethod(MIVO_STATIC_ID("capitalize"), string_methods::capitalize);
    setMethod(MIVO_STATIC_ID("parseAsJSON"), string_methods::parseAsJSON);
    setMethod(MIVO_STATIC_ID("trim"), string_methods::trim);
    setMethod(MIVO_STATIC_ID("concat"), string_methods::concat);
    setMethod(MIVO_STATIC_ID("encrypt"), string_methods::encrypt);
    setMethod(MIVO_STATIC_ID("decrypt"), string_methods::decrypt);
    setMethod(MIVO_STATIC_ID("contains"), string_methods::contains);
    setMethod(MIVO_STATIC_ID("getTrailingIntValue"), string_methods::getTrailingIntValue);
    setMethod(MIVO_STATIC_ID("getIntValue"), string_methods::getIntValue);
    setMethod(MIVO_STATIC_ID("hash"), string_methods::hash);
    setMethod(MIVO_STATIC_ID("fromFirstOccurrenceOf"), string_methods::fromFirstOccurrenceOf);
    setMethod(MIVO_STATIC_ID("fromLastOccurrenceOf"), string_methods::fromLastOccurrenceOf);
    setMethod(MIVO_STATIC_ID("upToFirstOccurrenceOf"), string_methods::upToFirstOccurrenceOf);
    setMethod(MIVO_STATIC_ID("upToLastOccurrenceOf"), string_methods::upToLastOccurrenceOf);
}
} // namespace mivo
