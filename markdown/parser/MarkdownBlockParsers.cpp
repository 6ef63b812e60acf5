#include "markdown/parser/MarkdownCodeText.h"
#include "markdown/parser/MarkdownImageElement.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The blocks whose elements show components: the parser reads them, the interface library's
// factories make their elements.

namespace mivo
{
void MarkdownParser::parseCodeBlock()
{
    const int line = cursor.getLineNumber();
    cursor.match('`');
    cursor.match('`');
    cursor.match('`');

    const auto start = cursor.getPosition();

    // The closing ticks are found in the bytes (they and the line feeds are ASCII, which no byte
    // of a longer UTF-8 sequence is): code is the bulk of many pages.
    const auto* p = start.getAddress();
    int lineFeeds = 0;

    for (;;)
    {
        const auto* tick = std::strchr(p, '`');

        if (tick == nullptr)
        {
            const auto* end = p + std::strlen(p);
            cursor.skipTo(end, lineFeeds + (int) std::count(p, end, '\n'));
            throw juce::String("end tag ``` missing");
        }

        lineFeeds += (int) std::count(p, tick, '\n');

        if (tick[1] == '`' && tick[2] == '`')
        {
            cursor.skipTo(tick + 3, lineFeeds);
            break;
        }

        p = tick + 1;
    }

    // The closing ticks are the three bytes before the cursor; the language tag is ASCII too,
    // so the code is cut out of the page once.
    const auto* contentStart = start.getAddress();
    const auto* contentEnd = cursor.getPosition().getAddress() - 3;

    using C = CodeText;
    static const std::pair<const char*, int> tags[] = { { "cpp", C::cpp },
                                                        { "javascript", C::javascript },
                                                        { "!javascript", C::javascriptNoLineNumbers },
                                                        { "!!javascript", C::javascriptSnippet },
                                                        { "floating-tile", C::floatingTile },
                                                        { "xml", C::xml },
                                                        { "snippet", C::snippet },
                                                        { "scriptcontent", C::scriptContent } };
    int syntax = C::none;

    for (const auto& t : tags)
    {
        const auto length = std::strlen(t.first);

        if ((size_t) (contentEnd - contentStart) >= length && std::memcmp(contentStart, t.first, length) == 0)
        {
            syntax = t.second;
            contentStart += length;
            break;
        }
    }

    // The white space around the code goes before the text is made: one text, not a second
    // trimmed one. Where the code then starts or ends with a byte that is no plain printable
    // ASCII, JUCE's own trim decides, as it always did.
    const auto isSpace = [](char b) { return b == ' ' || (b >= 9 && b <= 13); };
    const auto isPlain = [](char b) { return b > 32 && b < 127; };
    const auto* trimmedStart = contentStart;
    const auto* trimmedEnd = contentEnd;

    while (trimmedStart < trimmedEnd && isSpace(*trimmedStart))
        ++trimmedStart;

    while (trimmedEnd > trimmedStart && isSpace(trimmedEnd[-1]))
        --trimmedEnd;

    juce::String content;

    if (trimmedStart == trimmedEnd || (isPlain(*trimmedStart) && isPlain(trimmedEnd[-1])))
        content = juce::String(juce::CharPointer_UTF8(trimmedStart), juce::CharPointer_UTF8(trimmedEnd));
    else
        content = juce::String(juce::CharPointer_UTF8(contentStart), juce::CharPointer_UTF8(contentEnd)).trim();

    if (blockFactories.codeBlock != nullptr)
        elements.add(blockFactories.codeBlock(this, line, syntax, content));
    else
        elements.add(new CodeText(this, line, syntax, content));
}

void MarkdownParser::parseImageLink(juce::String& name, juce::String& url)
{
    cursor.match('!');
    cursor.match('[');
    juce::juce_wchar c = 0;

    // Both texts are taken as ranges of the page, not character by character.
    const auto nameStart = cursor.getPosition();

    while (cursor.peek() != 0 && cursor.peek() != ']' && cursor.next(c))
    {
    }

    name = juce::String(nameStart, cursor.getPosition());
    cursor.match(']');
    cursor.match('(');
    const auto urlStart = cursor.getPosition();

    while (cursor.peek() != 0 && cursor.peek() != ')' && cursor.next(c))
    {
    }

    url = juce::String(urlStart, cursor.getPosition());
    cursor.match(')');
}

void MarkdownParser::parseImage()
{
    juce::String name, url;
    parseImageLink(name, url);

    if (blockFactories.image != nullptr)
        elements.add(blockFactories.image(this, cursor.getLineNumber(), name, url));
    else
        elements.add(new ImageElement(this, cursor.getLineNumber(), name, url));
}

void MarkdownParser::parseButton()
{
    cursor.match('$');
    cursor.match('[');
    juce::String label, url;
    juce::juce_wchar c = 0;
    bool closed = false;

    // The label and the url are cut from the page as they stand, not built a character at a time.
    const auto labelStart = cursor.getPosition();
    auto labelEnd = labelStart;

    while (cursor.next(c))
    {
        if (c == ']')
        {
            closed = true;
            break;
        }

        labelEnd = cursor.getPosition();
    }

    label = juce::String(labelStart, labelEnd);

    if (closed)
    {
        cursor.match('(');
        const auto urlStart = cursor.getPosition();
        auto urlEnd = urlStart;

        while (cursor.next(c) && c != ')')
            urlEnd = cursor.getPosition();

        url = juce::String(urlStart, urlEnd);
    }

    if (blockFactories.actionButton != nullptr)
        elements.add(blockFactories.actionButton(this, cursor.getLineNumber(), label, url));
}
} // namespace mivo
