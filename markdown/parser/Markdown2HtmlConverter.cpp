#include "markdown/parser/Markdown2HtmlConverter.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace mivo
{
namespace
{
// The HTML is written byte by byte into one buffer: the characters it escapes are all ASCII,
// so UTF-8 sequences pass through untouched.
/** Per byte, the escape modes that write it as an entity: 1 always, 2 with quotes, 4 with line breaks. */
struct EntityTable
{
    EntityTable()
    {
        modes['&'] = modes['<'] = modes['>'] = 1 | 2 | 4;
        modes['"'] = 2;
        modes['\n'] = 4;
    }

    unsigned char modes[256] = {};
};

/** Whether any byte of the word is the byte of the pattern (the byte repeated eight times). */
inline bool hasByte(std::uint64_t word, std::uint64_t pattern)
{
    const auto v = word ^ pattern;
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

const char* findEntity(const char* p, const char* end, bool quotes, bool lineBreaks)
{
    static const EntityTable entityTable;
    const unsigned char mask = (unsigned char) (1 | (quotes ? 2 : 0) | (lineBreaks ? 4 : 0));
    constexpr auto ones = 0x0101010101010101ull;
    const auto fourth = ones * (unsigned char) (quotes ? '"' : (lineBreaks ? '\n' : '&'));

    // Most text has no character to escape: eight bytes at a time up to the word that has one.
    for (; end - p >= 8; p += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof(word));

        if (hasByte(word, ones * '&') || hasByte(word, ones * '<') || hasByte(word, ones * '>') || hasByte(word, fourth)
            || (quotes && lineBreaks && hasByte(word, ones * '\n')))
            break;
    }

    while (p < end && (entityTable.modes[(unsigned char) *p] & mask) == 0)
        ++p;

    return p;
}

/** Appends the bytes with "&", "<" and ">" (and the double quote, or a line feed as "<br>", when
    asked) as entities. */
void appendEscaped(std::string& out, const char* p, const char* end, bool quotes, bool lineBreaks)
{
    while (p < end)
    {
        const auto* next = findEntity(p, end, quotes, lineBreaks);
        out.append(p, (size_t) (next - p));

        if (next == end)
            return;

        switch (*next)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += "<br>"; break;
        }

        p = next + 1;
    }
}

juce::String toString(const std::string& utf8)
{
    return juce::String(juce::CharPointer_UTF8(utf8.data()), juce::CharPointer_UTF8(utf8.data() + utf8.size()));
}

juce::String escaped(const juce::String& text, bool quotes)
{
    const auto* start = text.toRawUTF8();
    const auto* end = start + std::strlen(start);

    if (findEntity(start, end, quotes, false) == end)
        return text;

    std::string out;
    out.reserve((size_t) (end - start) + 16);
    appendEscaped(out, start, end, quotes, false);
    return toString(out);
}

const char* bytesOf(juce::String::CharPointerType p)
{
    return p.getAddress();
}

struct Bytes
{
    explicit Bytes(const juce::String& text) : data(text.toRawUTF8()), size(std::strlen(data)) {}
    Bytes(const char* d, size_t n) : data(d), size(n) {}

    const char* data;
    size_t size;
};

void append(std::string& out, const Bytes& bytes)
{
    out.append(bytes.data, bytes.size);
}

/** Whether the text holds the lower-case ASCII word in any case, as its lower-case form would:
    folding other characters could never make them match an ASCII letter. */
bool containsIgnoringCase(const juce::String& text, const char* lowerWord)
{
    const auto* t = text.toRawUTF8();
    const auto n = std::strlen(lowerWord);

    for (; *t != 0; ++t)
    {
        if ((*t | 0x20) != lowerWord[0])
            continue;

        size_t i = 1;

        while (i < n && t[i] != 0 && (t[i] >= 'A' && t[i] <= 'Z' ? char(t[i] + ('a' - 'A')) : t[i]) == lowerWord[i])
            ++i;

        if (i == n)
            return true;
    }

    return false;
}
bool isAscii(const char* p, size_t n)
{
    std::uint64_t any = 0;
    size_t i = 0;

    for (; i + 8 <= n; i += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof(word));
        any |= word;
    }

    for (; i < n; ++i)
        any |= (unsigned char) p[i];

    return (any & 0x8080808080808080ull) == 0;
}

const char* tagForFont(const juce::String& style, const juce::Font& f)
{
    if (containsIgnoringCase(style, "bold"))
        return "b";

    if (containsIgnoringCase(style, "italic") || containsIgnoringCase(style, "oblique"))
        return "i";

    return isMarkdownCodeFont(f) ? "code" : nullptr;
}

/** The tag of a run in that font. A page uses a handful of fonts, so the answer for the last ones
    seen is kept. They are compared as fonts: copies of one font share their data and compare by
    pointer, and others compare field by field without copying their names. */
const char* runTag(const juce::Font& f)
{
    struct KnownFont
    {
        juce::Font font;
        const char* tag = nullptr;
        bool used = false;
    };

    // Text alternates between its plain, bold, italic and code fonts, and headlines and table
    // cells bring their own sizes of them.
    constexpr int numKnown = 8;
    thread_local KnownFont known[numKnown];
    thread_local int next = 0;

    // A font is a pointer to its shared data (debug builds add an empty leak counter behind it, whose
    // padding a copy need not keep): copies of one font are found by that pointer's bytes first, before
    // fonts are compared field by field.
    static_assert(sizeof(juce::Font) == sizeof(void*) || sizeof(juce::Font) == 2 * sizeof(void*));

    for (const auto& k : known)
        if (k.used && std::memcmp(&k.font, &f, sizeof(void*)) == 0)
            return k.tag;

    for (const auto& k : known)
        if (k.used && k.font == f)
            return k.tag;

    auto& k = known[next];
    next = (next + 1) % numKnown;
    k.tag = tagForFont(f.getTypefaceStyle(), f);
    k.font = f;
    k.used = true;
    return k.tag;
}
} // namespace

juce::String Markdown2HtmlConverter::escapeText(const juce::String& text)
{
    return escaped(text, false);
}

juce::String Markdown2HtmlConverter::escapeAttribute(const juce::String& text)
{
    return escaped(text, true);
}

juce::String Markdown2HtmlConverter::getRunText(const juce::AttributedString& text, int runIndex)
{
    const auto range = text.getAttribute(runIndex).range;
    auto start = text.getText().getCharPointer();
    start += range.getStart();
    auto end = start;
    end += range.getLength();

    std::string out;
    appendEscaped(out, bytesOf(start), bytesOf(end), false, true);
    return toString(out);
}

namespace
{
void appendTagged(std::string& out, const char* inner, size_t innerSize, const Bytes& tag, const Bytes& attributes)
{
    out.reserve(out.size() + innerSize + 2 * tag.size + attributes.size + 8);
    out += '<';
    append(out, tag);

    if (attributes.size > 0)
    {
        out += ' ';
        append(out, attributes);
    }

    out += '>';
    out.append(inner, innerSize);
    out += "</";
    append(out, tag);
    out += ">\n";
}

Bytes bytesOfTag(const char* tag)
{
    return Bytes(tag, std::strlen(tag));
}
} // namespace

void Markdown2HtmlConverter::appendTag(std::string& html, const juce::String& inner, const char* tag)
{
    const Bytes innerBytes(inner);
    appendTagged(html, innerBytes.data, innerBytes.size, bytesOfTag(tag), Bytes(nullptr, 0));
}

void Markdown2HtmlConverter::appendTag(std::string& html, const std::string& inner, const char* tag)
{
    appendTagged(html, inner.data(), inner.size(), bytesOfTag(tag), Bytes(nullptr, 0));
}

namespace
{
/** "<tag" or "</tag" and what follows it, appended at once: pages write thousands of tags. */
// Inlined so that the lengths of the literal parts are known when compiling.
[[gnu::always_inline]] inline void appendTagText(std::string& html, const char* start, const char* tag, const char* end)
{
    char buffer[64];
    const auto a = std::strlen(start), b = std::strlen(tag), c = std::strlen(end);

    if (a + b + c > sizeof(buffer))
    {
        html.append(start).append(tag).append(end);
        return;
    }

    std::memcpy(buffer, start, a);
    std::memcpy(buffer + a, tag, b);
    std::memcpy(buffer + a + b, end, c);
    html.append(buffer, a + b + c);
}
} // namespace

void Markdown2HtmlConverter::appendOpeningTag(std::string& html, const char* tag, const juce::String& attributes)
{
    if (attributes.isEmpty())
    {
        appendTagText(html, "<", tag, ">");
        return;
    }

    appendTagText(html, "<", tag, " ");
    append(html, Bytes(attributes));
    html += '>';
}

void Markdown2HtmlConverter::appendClosingTag(std::string& html, const char* tag)
{
    appendTagText(html, "</", tag, ">\n");
}

void Markdown2HtmlConverter::appendEscapedAttribute(std::string& html, const juce::String& text)
{
    const Bytes bytes(text);
    appendEscaped(html, bytes.data, bytes.data + bytes.size, true, false);
}

void Markdown2HtmlConverter::appendEscapedText(std::string& html, const juce::String& text)
{
    const Bytes bytes(text);
    appendEscaped(html, bytes.data, bytes.data + bytes.size, false, false);
}

void Markdown2HtmlConverter::appendRaw(std::string& html, const juce::String& text)
{
    append(html, Bytes(text));
}

juce::String Markdown2HtmlConverter::toHtmlString(const std::string& html)
{
    return toString(html);
}

juce::String Markdown2HtmlConverter::wrapInTag(const juce::String& text, const juce::String& tag, const juce::String& attributes)
{
    const Bytes textBytes(text);
    std::string s;
    appendTagged(s, textBytes.data, textBytes.size, Bytes(tag), Bytes(attributes));
    return toString(s);
}

juce::String Markdown2HtmlConverter::textToHtml(const juce::AttributedString& text, int& linkCounter)
{
    std::string html;
    appendTextHtml(html, text, linkCounter);
    return toString(html);
}

void Markdown2HtmlConverter::appendTextHtml(std::string& html, const juce::AttributedString& text, int& linkCounter)
{
    // Written into one buffer with room for the tags, not tag by tag through temporaries.
    // The byte length with strlen: counting the characters' UTF-8 sizes would decode them all.
    const auto* bytes = text.getText().toRawUTF8();
    const auto numBytes = std::strlen(bytes);
    html.reserve(html.size() + numBytes + (size_t) text.getNumAttributes() * 32);

    // In ASCII text characters are bytes: the runs' ranges are byte offsets.
    const bool ascii = isAscii(bytes, numBytes);
    auto start = text.getText().getCharPointer();
    int position = 0;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute(i);
        const auto& f = attribute.font;
        const char* runStart = nullptr;
        const char* runEnd = nullptr;

        if (ascii)
        {
            runStart = bytes + juce::jlimit((size_t) 0, numBytes, (size_t) juce::jmax(position, attribute.range.getStart()));
            runEnd = juce::jmax(runStart, bytes + juce::jlimit((size_t) 0, numBytes, (size_t) juce::jmax(0, attribute.range.getEnd())));
            position = attribute.range.getEnd();
        }
        else
        {
            // The runs follow each other, so one pointer walks them all.
            start += juce::jmax(0, attribute.range.getStart() - position);
            auto end = start;
            end += attribute.range.getLength();
            position = attribute.range.getEnd();
            runStart = bytesOf(start);
            runEnd = bytesOf(end);
            start = end;
        }

        if (f.isUnderlined())
        {
            char placeholder[40] = "<a href=\"{LINK";
            auto* digits = placeholder + std::strlen(placeholder);
            auto* digitsEnd = std::to_chars(digits, placeholder + sizeof(placeholder) - 3, linkCounter++).ptr;
            std::memcpy(digitsEnd, "}\">", 3);
            html.append(placeholder, (size_t) (digitsEnd + 3 - placeholder));
            appendEscaped(html, runStart, runEnd, false, true);
            html += "</a>\n";
            continue;
        }

        const auto* tag = runTag(f);

        if (tag != nullptr)
            appendTagText(html, "<", tag, ">");

        appendEscaped(html, runStart, runEnd, false, true);

        if (tag != nullptr)
            appendTagText(html, "</", tag, ">\n");
    }
}

juce::String Markdown2HtmlConverter::replaceLinkPlaceholders(const juce::String& html, const juce::StringArray& targets)
{
    const auto* p = html.toRawUTF8();
    const auto size = std::strlen(p);
    std::string out;
    out.reserve(size + 64);
    appendReplacingLinkPlaceholders(out, p, size, targets);
    return toString(out);
}

void Markdown2HtmlConverter::appendReplacingLinkPlaceholders(std::string& out, const char* p, size_t numBytes,
                                                             const juce::StringArray& targets)
{
    appendReplacingLinkPlaceholders(out, p, numBytes, targets.size(),
                                    [&targets](std::string& o, int index) { append(o, Bytes(targets[index])); });
}

const char* Markdown2HtmlConverter::findLinkPlaceholder(const char* p, const char* end)
{
    static constexpr char marker[] = "{LINK";
    const auto* hit = static_cast<const char*>(memmem(p, (size_t) (end - p), marker, sizeof(marker) - 1));
    return hit != nullptr ? hit : end;
}

int Markdown2HtmlConverter::readLinkPlaceholderIndex(const char* p, const char* end, int numTargets)
{
    const auto* digits = p + 5; // after "{LINK"
    auto* q = digits;
    long index = 0;

    while (q < end && *q >= '0' && *q <= '9' && q - digits < 9)
        index = index * 10 + (*q++ - '0');

    // A leading zero writes no placeholder.
    const bool valid = q > digits && q < end && *q == '}' && (q - digits == 1 || *digits != '0') && index < numTargets;
    return valid ? (int) index : -1;
}

void Markdown2HtmlConverter::appendEscapedAttribute(std::string& html, const char* text, size_t numBytes)
{
    appendEscaped(html, text, text + numBytes, true, false);
}

void Markdown2HtmlConverter::appendEscapedHtmlPath(std::string& html, const MarkdownLinkRecord& link)
{
    // Through a buffer the thread keeps: no text is made per link.
    thread_local std::string path;
    path.clear();
    link.appendHtmlPath(path);
    appendEscapedAttribute(html, path.data(), path.size());
}

void Markdown2HtmlConverter::appendImageTag(std::string& html, const MarkdownLinkRecord& link)
{
    html += "<img src=\"";
    appendEscapedHtmlPath(html, link);
    html += "\">";
    appendClosingTag(html, "img");
}
} // namespace mivo
