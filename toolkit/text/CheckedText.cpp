#include "toolkit/text/CheckedText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::CheckedText
{
namespace
{
/** Whether a base-64 value in JUCE's block form ("<byte count>.<payload>") declares no more bytes
    than its payload carries. A value without the dot is no block (JUCE keeps it as text). */
bool isCarriedBase64(const char* value, size_t length) noexcept
{
    const auto* dot = static_cast<const char*>(std::memchr(value, '.', length));

    if (dot == nullptr)
        return true;

    const auto numDigits = (size_t) (dot - value);

    // JUCE reads the count as an int: anything but a short run of digits may become a huge size.
    if (numDigits == 0 || numDigits > 10)
        return false;

    juce::uint64 count = 0;

    for (size_t k = 0; k < numDigits; ++k)
    {
        if (value[k] < '0' || value[k] > '9')
            return false;

        count = count * 10 + (juce::uint64) (value[k] - '0');
    }

    const auto payload = (juce::uint64) (length - numDigits - 1);
    return count <= (juce::uint64) std::numeric_limits<int>::max() && count <= (payload * 6 + 7) / 8;
}

bool isXmlSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** The blanks JUCE's readers skip between tokens (its ASCII ones: space and tab to return). */
bool isJuceSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hasUTF8ByteOrderMark(const char* text, size_t numBytes) noexcept
{
    return numBytes >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb
           && (unsigned char) text[2] == 0xbf;
}

/** Scans the markup of an XML text; the text itself is left to JUCE. */
class XmlScanner
{
public:
    XmlScanner(const char* t, size_t n, int depthCap) : text(t), size(n), maxDepth(depthCap) {}

    juce::Result run()
    {
        if (hasUTF8ByteOrderMark(text, size))
            position = 3;

        while (position < size)
        {
            if (text[position] != '<')
            {
                if (! isInsideRoot() && ! isXmlSpace(text[position]))
                    return juce::Result::fail("text outside the root element");

                if (text[position] == '&')
                {
                    const auto end = endOfReference(position);

                    if (end == 0)
                        return badReference();

                    position = end;
                    continue;
                }

                ++position;
                continue;
            }

            auto r = readMarkup();

            if (r.failed())
                return r;
        }

        if (! rootOpened)
            return juce::Result::fail("no root element");

        if (! rootClosed)
            return juce::Result::fail("the document is incomplete");

        return juce::Result::ok();
    }

private:
    bool isInsideRoot() const noexcept { return rootOpened && ! rootClosed; }

    bool startsWith(const char* literal) const noexcept
    {
        const auto length = std::strlen(literal);
        return size - position >= length && std::memcmp(text + position, literal, length) == 0;
    }

    /** Moves past the first occurrence of the literal from the position; false when there is none. */
    bool skipPast(const char* literal) noexcept
    {
        const auto length = std::strlen(literal);

        for (auto i = position; i + length <= size; ++i)
        {
            if (std::memcmp(text + i, literal, length) == 0)
            {
                position = i + length;
                return true;
            }
        }

        return false;
    }

    /** Moves past a closing tag as JUCE does: to the first '>', quotes or not (quotes honoured
        here would hide markup that JUCE reads after the tag); false when a '<' comes first or
        the tag never ends. */
    bool skipClosingTag() noexcept
    {
        for (auto i = position + 2; i < size; ++i)
        {
            if (text[i] == '>')
            {
                position = i + 1;
                return true;
            }

            if (text[i] == '<')
                return false;
        }

        return false;
    }

    juce::Result incomplete() const { return juce::Result::fail("the document is incomplete"); }

    juce::Result badReference() const
    {
        return juce::Result::fail("an '&' that does not start a character reference such as &amp; or &#38;");
    }

    bool hasAt(size_t i, const char* lowerCaseLiteral) const noexcept
    {
        const auto length = std::strlen(lowerCaseLiteral);

        if (size - i < length)
            return false;

        for (size_t k = 0; k < length; ++k)
        {
            auto c = text[i + k];

            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

            if (c != lowerCaseLiteral[k])
                return false;
        }

        return true;
    }

    /** Where the reference that starts with the '&' at from ends, or 0 when it is none JUCE
        reads in place: for any other '&' JUCE jumps to the next ';' wherever it is, past quotes
        and markup, and reads on out of step with this scan (a "<?" it then meets inside an
        element keeps its reader busy without end). */
    size_t endOfReference(size_t from) const noexcept
    {
        auto i = from + 1;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (hasAt(i, name))
                return i + std::strlen(name);

        if (i >= size || text[i] != '#')
            return 0;

        ++i;
        const bool hex = i < size && (text[i] == 'x' || text[i] == 'X');
        const size_t maxDigits = hex ? 8 : 12;

        if (hex)
            ++i;

        const auto firstDigit = i;

        while (i < size && i - firstDigit < maxDigits
               && (hex ? juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar) text[i]) >= 0 : isDigit(text[i])))
            ++i;

        if (i == firstDigit || i >= size || text[i] != ';')
            return 0;

        return i + 1;
    }

    /** Where the XML name that starts at from ends, with the characters JUCE's reader takes
        for a name (the text is valid UTF-8 here). */
    size_t endOfName(size_t from) const noexcept
    {
        auto i = from;

        while (i < size)
        {
            const auto c = (unsigned char) text[i];

            if (c < 0x80)
            {
                if (! (isAsciiLetter((char) c) || isDigit((char) c) || c == '_' || c == '-' || c == ':' || c == '.'))
                    break;

                ++i;
                continue;
            }

            auto p = juce::CharPointer_UTF8(text + i);
            const auto codePoint = p.getAndAdvance();

            if (codePoint < 160 || ! juce::CharacterFunctions::isLetterOrDigit(codePoint))
                break;

            i = (size_t) (p.getAddress() - text);
        }

        return i;
    }

    size_t skipSpace(size_t i) const noexcept
    {
        while (i < size && isJuceSpace(text[i]))
            ++i;

        return i;
    }

    /** A start tag, token by token as JUCE reads it: its name, then attributes that are a name,
        "=" and a quoted value, then ">" or "/>". Anything else would make JUCE's reader stop in
        the tag and read on from there as text, out of step with this scan (a value's "<?" then
        becomes markup that keeps the reader busy without end). */
    juce::Result readStartTag(std::string_view& name, bool& selfClosing)
    {
        auto i = position + 1;
        const auto nameEnd = endOfName(i);

        if (nameEnd == i)
            return juce::Result::fail("a tag without a name");

        name = std::string_view(text + i, nameEnd - i);
        i = nameEnd;

        for (;;)
        {
            i = skipSpace(i);

            if (i >= size)
                return incomplete();

            if (text[i] == '>' || (text[i] == '/' && i + 1 < size && text[i + 1] == '>'))
            {
                selfClosing = text[i] == '/';
                position = i + (selfClosing ? 2 : 1);
                return juce::Result::ok();
            }

            const auto nameStart = i;
            const auto attributeEnd = endOfName(i);

            if (attributeEnd == i)
                return juce::Result::fail("an unexpected character in the tag <" + juce::String(std::string(name)) + ">");

            i = skipSpace(attributeEnd);

            if (i >= size)
                return incomplete();

            if (text[i] != '=')
                return juce::Result::fail("an attribute without a value in the tag <" + juce::String(std::string(name)) + ">");

            i = skipSpace(i + 1);

            if (i >= size)
                return incomplete();

            const auto quote = text[i];

            if (quote != '"' && quote != '\'')
                return juce::Result::fail("an attribute value without quotes in the tag <" + juce::String(std::string(name)) + ">");

            const auto* close = static_cast<const char*>(std::memchr(text + i + 1, quote, size - i - 1));

            if (close == nullptr)
                return incomplete();

            const auto closeAt = (size_t) (close - text);

            for (auto k = i + 1; k < closeAt; ++k)
                if (text[k] == '&' && endOfReference(k) == 0)
                    return badReference();

            // A value tree made of the document turns a "base64:" attribute into a block of the
            // byte count its text declares, allocated before the payload is read.
            if (attributeEnd - nameStart > 7 && std::memcmp(text + nameStart, "base64:", 7) == 0
                && ! isCarriedBase64(text + i + 1, closeAt - i - 1))
                return juce::Result::fail("a base-64 attribute that declares more bytes than it carries in the tag <"
                                          + juce::String(std::string(name)) + ">");

            i = closeAt + 1;
        }
    }

    /** The tag name that starts at from: up to white space, '/' or '>'. */
    std::string_view nameAt(size_t from) const noexcept
    {
        auto end = from;

        while (end < size && ! isXmlSpace(text[end]) && text[end] != '/' && text[end] != '>')
            ++end;

        return { text + from, end - from };
    }

    juce::Result readMarkup()
    {
        if (startsWith("<!--"))
        {
            position += 4;
            return skipPast("-->") ? juce::Result::ok() : incomplete();
        }

        if (startsWith("<![CDATA["))
        {
            if (! isInsideRoot())
                return juce::Result::fail("a CDATA section outside the root element");

            position += 9;
            return skipPast("]]>") ? juce::Result::ok() : incomplete();
        }

        if (startsWith("<?"))
        {
            // JUCE 7's parser never returns from a processing instruction inside an element.
            if (rootOpened)
                return juce::Result::fail("a processing instruction after the start of the root element");

            position += 2;
            return skipPast("?>") ? juce::Result::ok() : incomplete();
        }

        if (startsWith("<!"))
        {
            if (rootOpened)
                return juce::Result::fail("a declaration after the start of the root element");

            // Entity declarations would let a small text expand without bound.
            for (auto i = position; i < size && text[i] != '>'; ++i)
                if (text[i] == '[')
                    return juce::Result::fail("a document type with its own declarations");

            position += 2;
            return skipPast(">") ? juce::Result::ok() : incomplete();
        }

        bool selfClosing = false;

        if (startsWith("</"))
        {
            if (! isInsideRoot())
                return juce::Result::fail("a closing tag without its element");

            // JUCE does not compare the names, so "<a></b>" would pass as a document.
            if (nameAt(position + 2) != openElements.back())
                return juce::Result::fail("the closing tag </" + juce::String(std::string(nameAt(position + 2)))
                                          + "> does not match its element");

            if (! skipClosingTag())
                return incomplete();

            openElements.pop_back();

            if (--depth == 0)
                rootClosed = true;

            return juce::Result::ok();
        }

        if (rootClosed)
            return juce::Result::fail("text after the root element");

        std::string_view name;

        if (auto r = readStartTag(name, selfClosing); r.failed())
            return r;

        rootOpened = true;

        if (selfClosing)
        {
            if (depth == 0)
                rootClosed = true;

            return juce::Result::ok();
        }

        if (++depth > maxDepth)
            return juce::Result::fail("elements nested deeper than " + juce::String(maxDepth) + " levels");

        openElements.push_back(name);
        return juce::Result::ok();
    }

    const char* const text;
    const size_t size;
    const int maxDepth;
    size_t position = 0;
    int depth = 0;
    std::vector<std::string_view> openElements;
    bool rootOpened = false;
    bool rootClosed = false;
};

/** JUCE reads the digits of a number before any fraction into a 64-bit integer. */
bool integerDigitsFit(const char* digits, size_t length) noexcept
{
    while (length > 0 && *digits == '0')
    {
        ++digits;
        --length;
    }

    static constexpr char largest[] = "9223372036854775807";
    constexpr size_t largestLength = sizeof(largest) - 1;

    return length < largestLength || (length == largestLength && std::memcmp(digits, largest, length) <= 0);
}

// An exponent beyond this is infinity or zero anyway; longer ones overflow JUCE's reader.
constexpr size_t maxExponentDigits = 6;

juce::Result scanJson(const char* text, size_t size, int maxDepth)
{
    int depth = 0;
    char quote = 0;

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '-')
        {
            // JUCE takes the next character after the blanks as the number's first digit, and
            // reads on from there, past the end of the text when there was none.
            auto next = i + 1;

            while (next < size && isJuceSpace(text[next]))
                ++next;

            if (next >= size || ! isDigit(text[next]))
                return juce::Result::fail("a minus sign without a number");
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return juce::Result::fail("arrays and objects nested deeper than " + juce::String(maxDepth) + " levels");
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
        else if (isDigit(c))
        {
            auto end = i;

            while (end < size && isDigit(text[end]))
                ++end;

            const auto before = i > 0 ? text[i - 1] : ' ';
            const auto beforeSign = i > 1 ? text[i - 2] : ' ';
            const bool isExponent = before == 'e' || before == 'E'
                                    || ((before == '+' || before == '-') && (beforeSign == 'e' || beforeSign == 'E'));
            const bool isFraction = before == '.';
            const bool isPartOfWord = isAsciiLetter(before) && ! isExponent;

            if (isExponent)
            {
                auto first = i;

                while (first < end && text[first] == '0')
                    ++first;

                if (end - first > maxExponentDigits)
                    return juce::Result::fail("a number with an exponent that is too large");
            }
            else if (! isFraction && ! isPartOfWord && ! integerDigitsFit(text + i, end - i))
            {
                return juce::Result::fail("a number that is too large");
            }

            i = end - 1;
        }
    }

    return juce::Result::ok();
}

/** The UTF-8 bytes of a string, measured without decoding them (a broken string must not be walked). */
std::pair<const char*, size_t> rawBytes(const juce::String& text) noexcept
{
    const auto* raw = text.toRawUTF8();
    return { raw, std::strlen(raw) };
}

juce::Result checkBytes(const char* data, size_t numBytes, size_t maxBytes)
{
    if (numBytes > maxBytes)
        return juce::Result::fail("the text is larger than " + juce::String((juce::int64) maxBytes) + " bytes");

    if (! isValidUTF8(data, numBytes))
        return juce::Result::fail("the text is not valid UTF-8");

    return juce::Result::ok();
}
} // namespace

namespace
{
/** The length of the well-formed sequence at i (1 to 4) and its code point; 0 when the bytes
    there start none (stray continuation, truncated, overlong, surrogate, above U+10FFFF). */
size_t decodeSequence(const unsigned char* bytes, size_t i, size_t numBytes, uint32_t& codePoint) noexcept
{
    const auto c = bytes[i];

    if (c < 0x80)
    {
        codePoint = c;
        return 1;
    }

    size_t extra = 0;

    if (c >= 0xc2 && c <= 0xdf)
    {
        extra = 1;
        codePoint = c & 0x1fu;
    }
    else if ((c & 0xf0) == 0xe0)
    {
        extra = 2;
        codePoint = c & 0x0fu;
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        extra = 3;
        codePoint = c & 0x07u;
    }
    else
    {
        return 0;
    }

    if (numBytes - i <= extra)
        return 0;

    for (size_t k = 1; k <= extra; ++k)
    {
        const auto next = bytes[i + k];

        if ((next & 0xc0) != 0x80)
            return 0;

        codePoint = (codePoint << 6) | (next & 0x3fu);
    }

    static constexpr uint32_t smallestForLength[] = { 0, 0x80, 0x800, 0x10000 };

    if (codePoint < smallestForLength[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    return extra + 1;
}
} // namespace

bool isValidUTF8(const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t codePoint = 0;

    for (size_t i = 0; i < numBytes;)
    {
        // Cached documents and trees are mostly ASCII: skip it eight bytes at a time.
        while (numBytes - i >= 8)
        {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof(word));

            if ((word & 0x8080808080808080ull) != 0)
                break;

            i += 8;
        }

        if (i == numBytes)
            break;

        const auto length = decodeSequence(bytes, i, numBytes, codePoint);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String decodeUTF8Leniently(const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<juce::juce_wchar> chars;
    chars.reserve(numBytes + 1);

    for (size_t i = 0; i < numBytes;)
    {
        uint32_t codePoint = 0;
        const auto length = decodeSequence(bytes, i, numBytes, codePoint);

        if (codePoint == 0 && length == 1)
            break;

        chars.push_back(length == 0 ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) codePoint);
        i += length == 0 ? 1 : length;
    }

    chars.push_back(0);
    return juce::String(juce::CharPointer_UTF32(chars.data()));
}

juce::Result checkXml(const char* utf8, size_t numBytes, const Limits& limits)
{
    auto r = checkBytes(utf8, numBytes, limits.maxBytes);

    if (r.failed())
        return r;

    return XmlScanner(utf8, numBytes, limits.maxDepth).run();
}

juce::Result checkJson(const char* utf8, size_t numBytes, const Limits& limits)
{
    auto r = checkBytes(utf8, numBytes, limits.maxBytes);

    if (r.failed())
        return r;

    return scanJson(utf8, numBytes, limits.maxDepth);
}

juce::Result readTextFile(const juce::File& file, juce::String& text, size_t maxBytes)
{
    text = {};

    if (! file.existsAsFile())
        return juce::Result::fail("no file " + file.getFullPathName());

    if (file.getSize() < 0 || (juce::uint64) file.getSize() > (juce::uint64) maxBytes)
        return juce::Result::fail(file.getFullPathName() + " is larger than " + juce::String((juce::int64) maxBytes)
                                  + " bytes");

    juce::MemoryBlock bytes;

    if (file.getSize() > 0 && ! file.loadFileAsData(bytes))
        return juce::Result::fail("can't read " + file.getFullPathName());

    // The file may have grown since its size was asked.
    if (bytes.getSize() > maxBytes)
        return juce::Result::fail(file.getFullPathName() + " is larger than " + juce::String((juce::int64) maxBytes)
                                  + " bytes");

    const auto* data = static_cast<const char*>(bytes.getData());
    auto numBytes = bytes.getSize();

    if (hasUTF8ByteOrderMark(data, numBytes))
    {
        data += 3;
        numBytes -= 3;
    }

    if (numBytes == 0)
        return juce::Result::ok();

    if (std::memchr(data, 0, numBytes) != nullptr)
        return juce::Result::fail(file.getFullPathName() + " is not a text file");

    if (! isValidUTF8(data, numBytes))
        return juce::Result::fail(file.getFullPathName() + " is not valid UTF-8 text");

    text = juce::String::fromUTF8(data, (int) numBytes);
    return juce::Result::ok();
}

juce::Result parseXml(const juce::String& text, std::unique_ptr<juce::XmlElement>& result, const Limits& limits)
{
    result.reset();
    const auto [data, numBytes] = rawBytes(text);
    auto check = checkXml(data, numBytes, limits);

    if (check.failed())
        return juce::Result::fail("Not a valid XML document: " + check.getErrorMessage());

    // The checked bytes only: a string can hold more after a zero byte, and JUCE reads on past it.
    juce::XmlDocument doc(juce::String::fromUTF8(data, (int) numBytes));
    auto element = doc.getDocumentElement();

    // JUCE hands out what it read before some errors; a part of a document is no document.
    if (element == nullptr || doc.getLastParseError().isNotEmpty())
        return juce::Result::fail("Not a valid XML document: "
                                  + (doc.getLastParseError().isNotEmpty() ? doc.getLastParseError()
                                                                          : juce::String("no root element")));

    result = std::move(element);
    return juce::Result::ok();
}

juce::Result parseXmlFile(const juce::File& file, std::unique_ptr<juce::XmlElement>& result, const Limits& limits)
{
    result.reset();
    juce::String text;
    auto r = readTextFile(file, text, limits.maxBytes);

    if (r.failed())
        return r;

    r = parseXml(text, result, limits);

    if (r.failed())
        return juce::Result::fail(file.getFullPathName() + ": " + r.getErrorMessage());

    return r;
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text, const Limits& limits)
{
    std::unique_ptr<juce::XmlElement> result;
    parseXml(text, result, limits);
    return result;
}

std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file, const Limits& limits)
{
    std::unique_ptr<juce::XmlElement> result;
    parseXmlFile(file, result, limits);
    return result;
}

namespace
{
juce::Result parseCheckedJson(const juce::String& text, juce::var& result, const Limits& limits, bool anyValue)
{
    result = juce::var();
    const auto [data, numBytes] = rawBytes(text);
    auto check = checkJson(data, numBytes, limits);

    if (check.failed())
        return juce::Result::fail("Not valid JSON: " + check.getErrorMessage());

    // The checked bytes only: a string can hold more after a zero byte, and JUCE's number reader
    // steps over it.
    const auto checked = juce::String::fromUTF8(data, (int) numBytes);
    juce::var parsed;

    if (anyValue)
    {
        parsed = juce::JSON::fromString(checked);

        if (parsed.isVoid() && checked.trim() != "null")
            return juce::Result::fail("Not valid JSON");
    }
    else
    {
        auto r = juce::JSON::parse(checked, parsed);

        if (r.failed())
            return juce::Result::fail("Not valid JSON: " + r.getErrorMessage());
    }

    result = parsed;
    return juce::Result::ok();
}
} // namespace

juce::Result parseJson(const juce::String& text, juce::var& result, const Limits& limits)
{
    return parseCheckedJson(text, result, limits, false);
}

juce::Result parseJsonValue(const juce::String& text, juce::var& result, const Limits& limits)
{
    return parseCheckedJson(text, result, limits, true);
}

juce::var parseJson(const juce::String& text, const Limits& limits)
{
    juce::var result;
    parseJson(text, result, limits);
    return result;
}

juce::Result parseJsonFile(const juce::File& file, juce::var& result, const Limits& limits)
{
    result = juce::var();
    juce::String text;
    auto r = readTextFile(file, text, limits.maxBytes);

    if (r.failed())
        return r;

    r = parseJson(text, result, limits);

    if (r.failed())
        return juce::Result::fail(file.getFullPathName() + ": " + r.getErrorMessage());

    return r;
}

juce::var parseJsonFile(const juce::File& file, const Limits& limits)
{
    juce::var result;
    parseJsonFile(file, result, limits);
    return result;
}

juce::var parseJsonObjectFile(const juce::File& file, const Limits& limits)
{
    auto result = parseJsonFile(file, limits);

    if (result.getDynamicObject() == nullptr)
        return juce::var(new juce::DynamicObject());

    return result;
}

double parseDouble(const juce::String& text) noexcept
{
    const auto* start = text.toRawUTF8();
    const auto* end = start + std::strlen(start);

    while (start < end && (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n'))
        ++start;

    bool negative = false;

    if (start < end && (*start == '+' || *start == '-'))
        negative = *start++ == '-';

    const auto startsWith = [&](const char* word)
    {
        for (int i = 0; i < 3; ++i)
            if (start + i >= end || juce::CharacterFunctions::toLowerCase((juce::juce_wchar) start[i]) != (juce::juce_wchar) word[i])
                return false;

        return true;
    };

    // The words JUCE reads; no other forms (hex, "infinity" beyond its first three letters).
    if (startsWith("nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (startsWith("inf"))
        return negative ? -HUGE_VAL : HUGE_VAL;

    if (start == end || ! (isDigit(*start) || *start == '.'))
        return 0.0;

    double value = 0.0;
    const auto parsed = std::from_chars(start, end, value, std::chars_format::general);

    if (parsed.ec == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone here: decide between overflow and underflow.
        const std::string_view digits(start, (size_t) (parsed.ptr - start));
        const auto e = digits.find_first_of("eE");

        if (digits.substr(0, e).find_first_of("123456789") == std::string_view::npos)
            return 0.0;

        const bool tinyExponent = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tinyExponent ? 0.0 : HUGE_VAL;
    }
    else if (parsed.ec != std::errc())
    {
        return 0.0;
    }

    return negative ? -value : value;
}
} // namespace mivo::CheckedText
