#include "markdown/elements/MarkdownCodeBlock.h"

#include "markdown/parser/Markdown2HtmlConverter.h"
#include "markdown/rendering/MarkdownCodeComponentBase.h"

#include <algorithm>
#include <cstring>

namespace mivo
{
MarkdownParser::CodeBlock::CodeBlock(MarkdownParser* p, int line, int s, const juce::String& c) : Element(p, line), code(c), syntax(s) {}

MarkdownParser::CodeBlock::~CodeBlock() = default;

std::unique_ptr<MarkdownCodeComponentBase> MarkdownParser::CodeBlock::makeComponent() const
{
    auto c = std::make_unique<MarkdownCodeComponentBase>(syntax, code, parent->styleData.fontSize, parent);
    c->createEditor();
    c->addChildren();
    return c;
}

juce::Component* MarkdownParser::CodeBlock::createComponent(int maxWidth)
{
    if (content == nullptr)
        content = makeComponent();

    content->setBounds(content->getX(), content->getY(), maxWidth, content->getPreferredHeight());
    content->resized();
    return content.get();
}

float MarkdownParser::CodeBlock::getHeightForWidth(float width)
{
    createComponent((int) width);
    return (float) content->getPreferredHeight() + 20.0f;
}

void MarkdownParser::CodeBlock::addImageLinks(juce::Array<MarkdownLinkRecord>& links)
{
    const juce::MessageManagerLock lock;
    createComponent(800);
    content->addImageLinks(links);
}

void MarkdownParser::CodeBlock::searchInContent(const juce::String& s)
{
    searchResults.clearQuick();

    if (s.isNotEmpty() && ! code.contains(s))
        return;

    auto temporary = makeComponent();
    auto* editor = temporary->getEditor();
    const auto ranges = findSearchRanges(code, s, true);
    const juce::CodeDocument& doc = temporary->getDocument();

    for (const auto& r : ranges)
    {
        juce::Rectangle<int> box;

        for (int i = r.getStart(); i < r.getEnd(); ++i)
        {
            const juce::CodeDocument::Position pos(doc, i);
            const auto b = editor->getCharacterBounds(pos);
            box = i == r.getStart() ? b : box.getUnion(b);
        }

        searchResults.add(box.toFloat().translated(0.0f, 10.0f));
    }
}

juce::String MarkdownParser::CodeBlock::createHtml(int syntaxType, const juce::String& text)
{
    using H = Markdown2HtmlConverter;

    if (syntaxType == floatingTile)
        return H::wrapInTag(H::wrapInTag({}, "img", "src=\"" + MarkdownLinkRecord().toString(MarkdownLinkRecord::HtmlPath) + "\""), "p");

    return createPreCodeHtml(syntaxType, text);
}

juce::String MarkdownParser::CodeBlock::createPreCodeHtml(int syntaxType, const juce::String& text)
{
    const char* className = syntaxType == xml ? "language-xml" : (syntaxType == cpp ? "language-clike" : "language-javascript");
    juce::String s;
    s << "<pre><code class=\"" << className << " line-numbers\">" << Markdown2HtmlConverter::escapeText(text) << "</code></pre>\n";
    return s;
}

void MarkdownParser::CodeBlock::appendHtml(std::string& html) const
{
    if (syntax == floatingTile)
    {
        Element::appendHtml(html);
        return;
    }

    html += "<pre><code class=\"";
    html += syntax == xml ? "language-xml" : (syntax == cpp ? "language-clike" : "language-javascript");
    html += " line-numbers\">";
    Markdown2HtmlConverter::appendEscapedText(html, code);
    html += "</code></pre>\n";
}

//==============================================================================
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

    using C = CodeBlock;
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

    elements.add(new CodeBlock(this, line, syntax, content));
}
} // namespace mivo
