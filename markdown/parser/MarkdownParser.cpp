#include "markdown/parser/MarkdownParser.h"

#include "markdown/elements/MarkdownElements.h"

namespace mivo
{
juce::Image MarkdownParser::ImageProvider::getImage(const MarkdownLinkRecord&, float width)
{
    const int w = (int) width;

    if (width == 0.0f || w <= 0)
        return {};

    juce::Image img(juce::Image::ARGB, w, 40, true);
    juce::Graphics g(img);
    g.fillAll(juce::Colour(0xff808080));
    g.setColour(juce::Colour(0xff000000));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, width, 40.0f), 1.0f);
    g.setFont(juce::Font(14.0f));
    g.drawText("Empty", juce::Rectangle<int>(0, 0, w, 40), juce::Justification::centred);
    return img;
}

bool MarkdownParser::DefaultLinkResolver::linkWasClicked(const MarkdownLinkRecord& link)
{
    if (link.getType() == MarkdownLinkRecord::WebLink)
    {
        juce::URL(link.toString(MarkdownLinkRecord::UrlWithAnchor)).launchInDefaultBrowser();
        return true;
    }

    if (link.getType() == MarkdownLinkRecord::Anchor && parent != nullptr)
        parent->jumpToCurrentAnchor();

    return false;
}

//==============================================================================
MarkdownParser::MarkdownParser(const juce::String& markdownText)
    : markdownCode(markdownText.replace("\r\n", "\n"))
{
    setImageProvider(new ImageProvider(this));
    setLinkResolver(new DefaultLinkResolver(this));
}

MarkdownParser::~MarkdownParser()
{
    masterReference.clear();
    elements.clear();
}

void MarkdownParser::setText(const juce::String& newText)
{
    elements.clear();

    auto text = newText;

    if (text.containsChar('\r'))
        text = text.containsChar('\n') ? text.removeCharacters("\r") : text.replaceCharacter('\r', '\n');

    markdownCode = text;
    parse();
}

void MarkdownParser::setStyleData(const MarkdownStyleData& newStyle)
{
    styleData = newStyle;

    if (markdownCode.isNotEmpty())
        setText(markdownCode);
}

namespace
{
// Keeps the list in descending priority; a newcomer of a kind the list holds is deleted.
template <typename T>
void insertByPriority(juce::OwnedArray<T>& list, T* newcomer)
{
    std::unique_ptr<T> owned(newcomer);

    for (auto* existing : list)
        if (existing->getId() == owned->getId())
            return;

    int index = 0;

    while (index < list.size() && list[index]->getPriority() >= owned->getPriority())
        ++index;

    list.insert(index, owned.release());
}
} // namespace

void MarkdownParser::setImageProvider(ImageProvider* provider)
{
    insertByPriority(imageProviders, provider);
}

void MarkdownParser::setLinkResolver(LinkResolver* resolver)
{
    insertByPriority(linkResolvers, resolver);
}

void MarkdownParser::clearResolvers()
{
    imageProviders.clear();
    linkResolvers.clear();
}

juce::Image MarkdownParser::getImage(const MarkdownLinkRecord& link, float width)
{
    return firstValidImage(imageProviders, link, width);
}

juce::String MarkdownParser::makeLinkAnchor(const juce::String& text)
{
    auto s = text.removeCharacters("():,;?");

    if (s.isNotEmpty() && s.endsWith("/"))
        s = s.upToLastOccurrenceOf("/", false, false);

    return s.replace(".md", "").replaceCharacter(' ', '-').toLowerCase();
}

//==============================================================================
juce::AttributedString MarkdownParser::parseInline(const juce::String& text, const juce::Font& baseFont, juce::Colour colour,
                                                   juce::Array<HyperLink>& links) const
{
    juce::AttributedString s;
    s.setWordWrap(juce::AttributedString::byWord);

    bool bold = false, italic = false;
    juce::String pending;

    auto currentFont = [&] {
        auto f = bold ? getBoldFontVariant(baseFont) : baseFont;
        return italic ? f.italicised() : f;
    };

    auto flush = [&] {
        if (pending.isNotEmpty())
            s.append(pending, currentFont(), colour);

        pending.clear();
    };

    for (int i = 0; i < text.length();)
    {
        if (text.substring(i).startsWith("**"))
        {
            flush();
            bold = ! bold;
            i += 2;
            continue;
        }

        const auto c = text[i];

        if (c == '*' || (c == '_' && (i == 0 || text[i - 1] == ' ')))
        {
            flush();
            italic = ! italic;
            ++i;
            continue;
        }

        if (c == '`')
        {
            const int end = text.indexOfChar(i + 1, '`');

            if (end > i)
            {
                flush();
                s.append(text.substring(i + 1, end), getMarkdownCodeFont(baseFont.getHeight()), styleData.codeColour);
                i = end + 1;
                continue;
            }
        }

        if (c == '[')
        {
            const int close = text.indexOf(i, "](");
            const int end = close > i ? text.indexOfChar(close + 2, ')') : -1;

            if (end > close)
            {
                flush();
                HyperLink link;
                link.valid = true;
                link.displayString = text.substring(i + 1, close);
                link.url = MarkdownLinkRecord(juce::File(), text.substring(close + 2, end));
                const int start = s.getText().length();
                s.append(link.displayString, currentFont().withStyle(currentFont().getStyleFlags() | juce::Font::underlined), styleData.linkColour);
                link.urlRange = { start, s.getText().length() };
                links.add(link);
                i = end + 1;
                continue;
            }
        }

        pending << juce::String::charToString(c);
        ++i;
    }

    flush();
    return s;
}

void MarkdownParser::parse()
{
    elements.clear();
    currentParseResult = juce::Result::ok();

    const auto lines = juce::StringArray::fromLines(markdownCode);
    const auto textFont = styleData.font.withHeight(styleData.fontSize);

    auto startsBlock = [](const juce::String& line) {
        return line.isEmpty() || line.startsWith("#") || line.startsWith("![") || line.startsWith("-")
               || line.startsWith("```");
    };

    for (int i = 0; i < lines.size();)
    {
        const auto& line = lines[i];
        const int lineNumber = i;

        if (line.trim().isEmpty())
        {
            ++i;
            continue;
        }

        if (line.startsWith("```"))
        {
            juce::StringArray code;

            for (++i; i < lines.size() && ! lines[i].startsWith("```"); ++i)
                code.add(lines[i]);

            ++i;
            elements.add(new CodeBlock(this, lineNumber, code.joinIntoString("\n")));
            continue;
        }

        if (line.startsWith("#"))
        {
            const int level = juce::jlimit(1, 4, line.initialSectionContainingOnly("#").length());
            elements.add(new Headline(this, lineNumber, level, line.trimCharactersAtStart("#").trim(), elements.isEmpty()));
            ++i;
            continue;
        }

        if (line.startsWith("!["))
        {
            const auto name = line.fromFirstOccurrenceOf("![", false, false).upToFirstOccurrenceOf("]", false, false);
            const auto url = line.fromFirstOccurrenceOf("](", false, false).upToLastOccurrenceOf(")", false, false);
            elements.add(new ImageElement(this, lineNumber, name, url));
            ++i;
            continue;
        }

        if (line.startsWith("-"))
        {
            juce::Array<juce::AttributedString> items;
            juce::Array<HyperLink> links;

            for (; i < lines.size() && lines[i].startsWith("-"); ++i)
                items.add(parseInline(lines[i].substring(1).trim(), textFont, styleData.textColour, links));

            auto* list = new BulletPointList(this, lineNumber, items);
            list->hyperLinks = links;
            elements.add(list);
            continue;
        }

        juce::StringArray paragraph;

        for (; i < lines.size() && (paragraph.isEmpty() || ! startsBlock(lines[i])); ++i)
            paragraph.add(lines[i].trim());

        juce::Array<HyperLink> links;
        auto* block = new TextBlock(this, lineNumber, parseInline(paragraph.joinIntoString(" "), textFont, styleData.textColour, links));
        block->hyperLinks = links;
        elements.add(block);
    }
}
} // namespace mivo
