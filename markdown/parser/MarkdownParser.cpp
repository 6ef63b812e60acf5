/*
 * Turns markdown text into a list of page elements and then answers questions about that page:
 * where a link, a line or a search hit lies, and what its HTML is. A cursor walks the text once,
 * and the first character of each block picks the block parser. Characters gather in pendingText
 * and go as styled runs into currentBlock, while links go into currentLinks; a new element copies
 * those links, so it has to be made after its block is read and before the next reset. Syntax
 * errors are thrown as strings and end up in currentParseResult. Links are followed through
 * resolvers sorted by priority, and loading another page replaces the whole element list.
 */
#include "markdown/parser/MarkdownParser.h"

#include "markdown/parser/Markdown2HtmlConverter.h"
#include "markdown/parser/MarkdownTextElements.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace mivo
{
namespace
{
// A byte search: the page is scanned for carriage returns before every parse.
bool hasCarriageReturn(const juce::String& text)
{
    // No byte of a longer UTF-8 sequence equals a carriage return, so a hit in the raw bytes is a
    // real one.
    return std::strchr(text.toRawUTF8(), '\r') != nullptr;
}

// With a line feed present the carriage returns are dropped, so "a\r\nb" becomes "a\nb"; with none
// they are the line ends themselves, so "a\rb" becomes "a\nb". The parser can then count and split
// lines on '\n' alone.
juce::String normaliseLineEnds(const juce::String& text)
{
    if (! hasCarriageReturn(text))
        return text;

    if (text.containsChar('\n'))
        return text.removeCharacters("\r");

    return text.replaceCharacter('\r', '\n');
}

// The paragraph rule: these characters at the start of a line end a running text.
bool endsParagraph(juce::juce_wchar c)
{
    // Ending a text and opening a block are separate decisions. When a line starts with "!" but
    // isImageLink() says no, the running paragraph still ends and parseBlock falls through to a
    // new paragraph. '$' and the backtick are not listed, so a line that starts with one of them
    // continues the text. The 0 is the end of the page.
    switch (c)
    {
        case 0:
        case '\n':
        case '!':
        case '#':
        case '-':
        case '>':
        case '|':
            return true;
        default:
            return juce::CharacterFunctions::isDigit(c);
    }
}

// Characters that parseText adds as they are, without looking at the ones around them.
// Every other one is ASCII, so the bytes of any longer UTF-8 sequence are plain as well.
struct PlainBytes
{
    // The index is a byte, not a character: values from 0x80 up are parts of longer sequences and
    // count as plain, so a run is never cut inside one.
    PlainBytes()
    {
        for (int b = 0; b < 256; ++b)
            plain[b] = b >= 0x80 || isPlain((juce::juce_wchar) b);
    }

    static bool isPlain(juce::juce_wchar c);
    bool plain[256] = {};
};

const PlainBytes& getPlainBytes()
{
    // Built on the first call and shared by all parsers from then on.
    static const PlainBytes table;
    return table;
}

// Has to agree with the switch in parseText. A markup character added there but not here would be
// swallowed as ordinary text wherever it follows a plain character. The 0 must stay non-plain too,
// as it is what stops the byte scan at the end of the page.
bool PlainBytes::isPlain(juce::juce_wchar c)
{
    switch (c)
    {
        case 0:
        case '\n':
        case '\r':
        case ' ':
        case '*':
        case '`':
        case '|':
        case '[':
            return false;
        default:
            return true;
    }
}

template <typename List, typename Item>
void insertByPriority(List& list, Item* newcomer)
{
    // Takes ownership at once, so a newcomer whose id is already in the list is deleted by the
    // early return. A caller must not use its pointer after the call.
    std::unique_ptr<Item> owned(newcomer);

    for (auto* existing : list)
        if (existing->getId() == newcomer->getId())
            return;

    int index = 0;

    // The list runs from high to low priority, and equals keep their order of arrival. With 5, 3,
    // 3 in the list, a newcomer of 4 goes to index 1 and one of 3 goes to the end.
    while (index < list.size() && list[index]->getPriority() >= newcomer->getPriority())
        ++index;

    list.insert(index, owned.release());
}
} // namespace

// Shared by all parsers; while it is null, parse() adds no footer.
MarkdownParser::FooterFactory MarkdownParser::footerFactory = nullptr;
MarkdownParser::BlockFactories MarkdownParser::blockFactories;

//==============================================================================
MarkdownParser::Iterator::Iterator(const juce::String& t) : text(t), position(text.getCharPointer()) {}

// The result tells whether text is left, not whether all the steps were made: stepping exactly
// onto the end returns false as well.
bool MarkdownParser::Iterator::advance(int numCharacters)
{
    for (int i = 0; i < numCharacters && ! position.isEmpty(); ++i)
        stepOver();

    return ! position.isEmpty();
}

bool MarkdownParser::Iterator::advanceIfNotAtEnd()
{
    if (position.isEmpty())
        return false;

    stepOver();
    return ! position.isEmpty();
}

// Steps on only when the character fits, so it suits optional characters. The test for 0 keeps a
// match with the terminator from moving the cursor past the end.
bool MarkdownParser::Iterator::matchIf(juce::juce_wchar c)
{
    if (c != 0 && *position == c)
    {
        stepOver();
        return true;
    }

    return false;
}

// For required characters. It steps over the character even when it is the wrong one, and then
// throws a string that parse() turns into a failed result. At the end of the text it returns false
// without throwing.
bool MarkdownParser::Iterator::match(juce::juce_wchar expected)
{
    if (position.isEmpty())
        return false;

    const auto actual = *position;
    stepOver();

    if (actual == expected)
        return true;

    juce::String excerpt;
    // A copy of the position, already behind the wrong character, so the excerpt shows the up to
    // 20 characters that follow it and the cursor stays where it is.
    auto p = position;

    for (int i = 0; i < 20 && ! p.isEmpty(); ++i)
        excerpt << juce::String::charToString(p.getAndAdvance());

    // The line counter starts at 0, and the message counts from 1.
    throw juce::String("Line " + juce::String(line + 1) + " - Error at '" + excerpt + "': Expected: "
                       + juce::String::charToString(expected) + ", Actual: " + juce::String::charToString(actual));
}

// Line feeds are whitespace too, so this can move on to a later line.
void MarkdownParser::Iterator::skipWhitespace()
{
    while (! position.isEmpty() && juce::CharacterFunctions::isWhitespace(*position))
        stepOver();
}

juce::String MarkdownParser::Iterator::advanceLine()
{
    const auto start = position;

    while (! position.isEmpty())
    {
        // This moves the position directly instead of through stepOver(), so the line feed is
        // counted here. The returned line still holds its line feed, which is why the header
        // parser trims it.
        if (position.getAndAdvance() == '\n')
        {
            ++line;
            break;
        }
    }

    return juce::String(start, position);
}

bool MarkdownParser::Iterator::startsWith(const char* prefix) const noexcept
{
    auto p = position;

    // A text shorter than the prefix fails at its terminator, before anything behind it is read:
    // with "--" left and "---" asked for, the third read gives 0 and returns false. Each prefix
    // byte is compared as one character, so prefixes have to be ASCII.
    for (; *prefix != 0; ++prefix)
        if (p.getAndAdvance() != (juce::juce_wchar) (unsigned char) *prefix)
            return false;

    return true;
}

//==============================================================================
juce::Image MarkdownParser::ImageProvider::getImage(const MarkdownLinkRecord&, float width)
{
    // A width of 0 gives a null image. Other widths get a grey placeholder 40 pixels high, at
    // least one pixel wide, so 0.5 still yields a valid image.
    if (width == 0.0f)
        return {};

    const int w = juce::jmax(1, (int) width);
    juce::Image img(juce::Image::ARGB, w, 40, true);
    juce::Graphics g(img);
    g.fillAll(juce::Colour(0xff808080));
    g.setColour(juce::Colour(0xff000000));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, width, 40.0f), 1.0f);
    g.setFont(juce::Font(14.0f));
    g.drawText("Empty", juce::Rectangle<int>(0, 0, (int) width, 40), juce::Justification::centred);
    return img;
}

bool (*MarkdownParser::DefaultLinkResolver::systemOpener)(const juce::String&) = nullptr;

// Replaceable by the host. The default does nothing and returns false until systemOpener has been
// set.
std::function<bool(const juce::String&)> MarkdownParser::DefaultLinkResolver::webLinkOpener = [](const juce::String& url) {
    return systemOpener != nullptr && systemOpener(url);
};

bool MarkdownParser::DefaultLinkResolver::isSafeWebUrl(const juce::String& url)
{
    // The scheme is compared without regard to case, and anything but these two is refused.
    if (! (url.startsWithIgnoreCase("http://") || url.startsWithIgnoreCase("https://")))
        return false;

    // One refused character refuses the whole URL; nothing is escaped or removed. A query such as
    // "?x=1" passes, while a blank, a quote or a ";" does not.
    for (auto p = url.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 0x21 || c == 0x7f || juce::CharacterFunctions::isWhitespace(c))
            return false;

        switch (c)
        {
            case '`':
            case '$':
            case '"':
            case '\'':
            case '\\':
            case '<':
            case '>':
            case '|':
            case ';':
                return false;
            default:
                break;
        }
    }

    return true;
}

bool MarkdownParser::DefaultLinkResolver::linkWasClicked(const MarkdownLinkRecord& link)
{
    if (link.getType() == MarkdownLinkRecord::WebLink)
    {
        // A web link is handled here even when it is refused: no other resolver may open it.
        const auto url = link.toString(MarkdownLinkRecord::UrlWithAnchor);

        if (isSafeWebUrl(url) && webLinkOpener)
            webLinkOpener(url);

        return true;
    }

    // gotoLink settles an anchor before it asks any resolver, so this call does not come back
    // here.
    if (link.getType() == MarkdownLinkRecord::Anchor && parent != nullptr)
        parent->gotoLink(link);

    // Not handled: gotoLink goes on to the next resolver, and loads the link as a page if none of
    // them takes it.
    return false;
}

//==============================================================================
MarkdownParser::MarkdownParser(const juce::String& markdownText)
    : markdownCode(hasCarriageReturn(markdownText) ? markdownText.replace("\r\n", "\n") : markdownText), cursor(markdownCode)
{
    // The defaults are added like any other provider or resolver, so one with the same id that is
    // set later is dropped while these are in the list. Nothing is parsed here: the elements
    // appear with setText() or parse().
    setImageProvider(new ImageProvider(this));
    setLinkResolver(new DefaultLinkResolver(this));
}

MarkdownParser::~MarkdownParser()
{
    // The elements point back to this parser, so they go first, while its resolvers and providers
    // still exist.
    elements.clear();
    linkResolvers.clear();
    imageProviders.clear();
    masterReference.clear();
}

// Deletes the elements of the page before, so pointers to them or to their links are invalid
// afterwards. The cursor has to be made anew from the new text, because parse() starts wherever
// the cursor stands.
void MarkdownParser::setText(const juce::String& newText)
{
    resetCurrentBlock();
    elements.clear();
    markdownCode = normaliseLineEnds(newText);
    cursor = Iterator(markdownCode);
    parse();
}

void MarkdownParser::setStyleData(const MarkdownStyleData& newStyle)
{
    styleData = newStyle;

    // Fonts and colours are written into the elements' texts while parsing, so a new style takes
    // effect only through a new parse, which also replaces the elements.
    if (markdownCode.isNotEmpty())
        setText(markdownCode);
}

// An error ends the parse at once: the elements made before it stay, no footer is added, and the
// message is kept in currentParseResult.
void MarkdownParser::parse()
{
    containsLinks = false;
    // The kept fonts were derived from the style of the last parse and would be wrong after a
    // style change.
    codeToggleFonts.clear();
    italicToggleFonts.clear();
    blockFonts.text = styleData.font.withHeight(styleData.fontSize);
    blockFonts.bold = styleData.getBoldFont();
    blockFonts.link = blockFonts.text;
    blockFonts.link.setUnderline(true);
    blockFonts.codeLink = getCodeFont(styleData.fontSize);
    blockFonts.codeLink.setUnderline(true);
    std::fill(std::begin(blockFonts.headlineMade), std::end(blockFonts.headlineMade), false);

    try
    {
        // Tested once, before the block loop, so "---" further down the page goes to the list
        // parser by its first '-'.
        if (cursor.startsWith("---"))
            parseYamlHeader();

        while (! cursor.isAtEnd())
            parseBlock();

        // A page that already ends with a content footer gets no second one, and the factory may
        // return null to add none.
        if (createFooter && footerFactory != nullptr && (elements.isEmpty() || ! elements.getLast()->isContentFooter()))
            if (auto* footer = footerFactory(this, cursor.getLineNumber(), header))
                elements.add(footer);

        currentParseResult = juce::Result::ok();
    }
    catch (const juce::String& error)
    {
        currentParseResult = juce::Result::fail(error);
    }
}

void MarkdownParser::parseBlock()
{
    // Links of the block before must not reach elements that parse no text of their own.
    currentLinks.clearQuick();

    // The first character decides, and for '!' and the backtick a look ahead as well. Whatever no
    // block parser takes becomes a paragraph. A line starting with '0' does too, as an enumeration
    // has to start with 1 to 9.
    switch (cursor.peek())
    {
        case '\n': cursor.match('\n'); return;
        case '!':
            if (isImageLink())
            {
                parseImage();
                return;
            }
            break;
        case '#': parseHeadline(); return;
        case '$': parseButton(); return;
        case '-': parseBulletList(); return;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            parseEnumeration();
            return;
        case '>': parseComment(); return;
        case '`':
            if (isCodeBlock())
            {
                parseCodeBlock();
                return;
            }
            break;
        case '|': parseTable(); return;
        default: break;
    }

    parseParagraph();
}

void MarkdownParser::parseYamlHeader()
{
    cursor.advance(3);
    // Throws when anything but a line feed follows the opening dashes.
    cursor.match('\n');

    juce::StringArray lines;

    while (! cursor.isAtEnd() && ! cursor.startsWith("---"))
    {
        const auto l = cursor.advanceLine().trim();

        // A blank line ends the entries as well, but the closing "---" has to come right after it
        // or match() below throws.
        if (l.isEmpty())
            break;

        lines.add(l);
    }

    // Otherwise a second parse of the page would add its entries to those of the first.
    header.items.clear();

    for (const auto& l : lines)
    {
        // "key: value" opens an item, split at the first colon, so "a: b:c" has the value "b:c". A
        // line that starts with '-' is a list value even when it holds a colon.
        if (l.containsChar(':') && ! l.startsWithChar('-'))
        {
            MarkdownHeader::Item item;
            item.key = l.upToFirstOccurrenceOf(":", false, false).trim();
            const auto value = l.fromFirstOccurrenceOf(":", false, false).trim();

            // A key with nothing behind it stays without values and waits for list lines: "tags:",
            // "- a", "- b" make one item with the values a and b.
            if (value.isNotEmpty())
                item.values.add(value);

            header.items.add(item);
            continue;
        }

        const auto v = l.containsChar('-') ? l.fromFirstOccurrenceOf("-", false, false).trim() : juce::String();

        if (v.isEmpty())
            throw juce::String("Error at YAML Header parsing: no value");

        // A list value belongs to the item above it, so the first entry cannot be one.
        if (header.items.isEmpty())
            throw juce::String("Error at YAML Header parsing: no item for list");

        header.items.getReference(header.items.size() - 1).values.add(v);
    }

    cursor.match('-');
    cursor.match('-');
    cursor.match('-');
    cursor.match('\n');

    const auto title = header.getKeyword();

    if (title.isNotEmpty())
    {
        juce::AttributedString s;
        s.setWordWrap(juce::AttributedString::byWord);
        s.setLineSpacing(8.0f);
        // Grows with the page's font size: at 18 the title is 1.5 * 18 + 21 = 48 high.
        s.append(title, blockFonts.bold.withHeight(1.5f * styleData.fontSize + 21.0f), styleData.headlineColour);
        elements.add(new Headline(this, cursor.getLineNumber(), 1, header.getIcon(), s, true));
    }
}

//==============================================================================
void MarkdownParser::resetCurrentBlock()
{
    // Discards text that was collected but not yet flushed. The block is built anew rather than
    // emptied, because takeCurrentBlock() may have moved its content out.
    pendingText.clear();
    currentBlock = juce::AttributedString();
    currentBlock.setJustification(juce::Justification::left);
    currentBlock.setWordWrap(juce::AttributedString::byWord);
    currentBlock.setReadingDirection(juce::AttributedString::natural);
    currentBlock.setLineSpacing(8.0f);
    currentLinks.clearQuick();
}

// Each block starts in the plain text font and colour. A block parser that wants another style has
// to set it after this call, as parseParagraph does with its colour.
void MarkdownParser::resetForNewBlock()
{
    flushPendingText();
    currentFont = blockFonts.text;
    currentColour = styleData.textColour;
    resetCurrentBlock();
}

// Has to run before anything is appended to currentBlock directly and before its text or runs are
// read; otherwise the collected characters are missing or land behind what was appended.
void MarkdownParser::flushPendingText()
{
    if (pendingText.empty())
        return;

    // The first run of a block becomes the block's text (an empty text takes the appended one
    // over): with room for a paragraph, the runs after it are not copied into a new text each.
    if (currentBlock.getText().isEmpty())
    {
        // The text starts in the parser's room and is handed to the block alone, so the later
        // runs are appended in place; the finished block keeps an exact copy (fitCurrentBlockText).
        blockRoom.preallocateBytes(juce::jmax(blockTextRoom, pendingText.size()));
        auto* bytes = blockRoom.getCharPointer().getAddress();
        std::memcpy(bytes, pendingText.data(), pendingText.size());
        // preallocateBytes gives the string a buffer of its own with room for the terminator as
        // well, so this write stays inside it and changes no other string.
        bytes[pendingText.size()] = 0;
        currentBlock.append(blockRoom, pendingFont, pendingColour);
        blockRoom = {};
        pendingText.clear();
        return;
    }

    // A later run is copied onto the block's text, so one text owned here carries every such
    // run and keeps its room: no allocation per run.
    laterRunText.preallocateBytes(pendingText.size());
    auto* bytes = laterRunText.getCharPointer().getAddress();
    std::memcpy(bytes, pendingText.data(), pendingText.size());
    bytes[pendingText.size()] = 0;
    currentBlock.append(laterRunText, pendingFont, pendingColour);
    pendingText.clear();
}

void MarkdownParser::fitCurrentBlockText()
{
    flushPendingText();

    if (currentBlock.getText().isEmpty())
        return;

    // A page keeps thousands of blocks: each keeps its text without the room it was written in,
    // and the room goes back to the parser for the next block.
    juce::String room(currentBlock.getText());
    const auto* bytes = room.toRawUTF8();
    // The copy is as long as the text it replaces, so setText leaves the runs with their fonts and
    // colours as they are.
    currentBlock.setText(juce::String(juce::CharPointer_UTF8(bytes), juce::CharPointer_UTF8(bytes + std::strlen(bytes))));
    // The block now holds its own copy, so this passes the larger buffer on without copying it.
    blockRoom = std::move(room);
}

// The reference shows the block under construction and changes with the next reset or append;
// takeCurrentBlock() is the way to keep the text.
const juce::AttributedString& MarkdownParser::getCurrentBlock()
{
    fitCurrentBlockText();
    return currentBlock;
}

juce::AttributedString MarkdownParser::takeCurrentBlock()
{
    // The links stay: the element made from the block takes them next.
    fitCurrentBlockText();
    // Leaves currentBlock moved from, so resetCurrentBlock() has to run before more text is added.
    return std::move(currentBlock);
}

void MarkdownParser::addCharacterToCurrentBlock(juce::juce_wchar c)
{
    // Characters in the same font and colour collect into one run, appended when either changes.
    if (! pendingText.empty() && (pendingColour != currentColour || pendingFont != currentFont))
        flushPendingText();

    if (pendingText.empty())
    {
        // A run takes its style from its first character; the check above starts a new run as soon
        // as the style differs.
        pendingFont = currentFont;
        pendingColour = currentColour;
    }

    if (c < 0x80)
    {
        pendingText += (char) c;
        return;
    }

    // A character takes at most four bytes in UTF-8, so eight are enough. U+00E9, for example, is
    // written as the two bytes C3 A9.
    char bytes[8] = {};
    juce::CharPointer_UTF8 writer(bytes);
    writer.write(c);
    pendingText.append(bytes, (size_t) (writer.getAddress() - bytes));
}

void MarkdownParser::skipTagAndTrailingSpace()
{
    if (cursor.isAtEnd())
        return;

    // Steps over one markup character, then over a single blank if there is one; further blanks
    // stay in the text.
    cursor.advance(1);
    cursor.matchIf(' ');
}

juce::Font MarkdownParser::getCodeToggleFont(const juce::Font& before, bool toCode)
{
    // A page switches between the same few fonts over and over, and each switch asks the font
    // for its style by name: the answers are kept for the parse.
    for (const auto& known : codeToggleFonts)
        if (known.toCode == toCode && known.before == before)
            return known.after;

    const bool wasBold = before.getTypefaceStyle().contains("Bold");
    auto f = toCode ? getCodeFont(14.0f) : styleData.font.withHeight(styleData.fontSize);
    // Height, bold, italic and underline are carried over from the font before, so code inside a
    // headline or bold text keeps its size and weight; only the family changes.
    f.setHeight(before.getHeight());

    if (wasBold)
        f.setBold(true);

    f.setItalic(before.isItalic());
    f.setUnderline(before.isUnderlined());

    // Past 16 entries a font is worked out on each call instead, with the same result. This bounds
    // the linear search above.
    if (codeToggleFonts.size() < 16)
        codeToggleFonts.push_back({ toCode, before, f });

    return f;
}

// The direction is part of the key, since one font has a different answer each way. The entries
// share their type with the code fonts, so toCode holds the italic direction here.
juce::Font MarkdownParser::getItalicToggleFont(const juce::Font& before, bool toItalic)
{
    // As with code marks: the same few fonts, each asked for its family and style by name.
    for (const auto& known : italicToggleFonts)
        if (known.toCode == toItalic && known.before == before)
            return known.after;

    auto f = toItalic ? getBuiltInItalicFont(before) : getBuiltInPlainFont(before);

    if (italicToggleFonts.size() < 16)
        italicToggleFonts.push_back({ toItalic, before, f });

    return f;
}

juce::Font MarkdownParser::getCodeFont(float height)
{
    return getMarkdownCodeFont(height);
}

// Reads up to the end of a line, or up to a '|' outside code, which ends a table cell, and steps
// over that character without adding it. Inside code, '*', '|' and '[' are ordinary text, and only
// another backtick leaves it.
void MarkdownParser::parseText()
{
    juce::juce_wchar c = 0;
    cursor.next(c);

    while (c != 0 && c != '\n' && c != '\r')
    {
        switch (c)
        {
            case ' ':
                // Two blanks become a line break and use up both, so three blanks give a break
                // followed by one blank.
                if (cursor.peek() == ' ')
                {
                    cursor.advance(1);
                    addCharacterToCurrentBlock('\n');
                }
                else
                    addCharacterToCurrentBlock(' ');
                break;
            case '*':
                if (isCode)
                    addCharacterToCurrentBlock('*');
                else if (cursor.matchIf('*'))
                {
                    isBold = ! isBold;
                    const auto h = currentFont.getHeight();
                    // The bold and text fonts are made at the page's size; the height in use is
                    // put back so that bold marks in larger text do not shrink it.
                    currentFont = (isBold ? blockFonts.bold : blockFonts.text).withHeight(h);
                }
                else
                {
                    isItalic = ! isItalic;
                    currentFont = getItalicToggleFont(currentFont, isItalic);
                }
                break;
            case '`':
            {
                isCode = ! isCode;
                currentFont = getCodeToggleFont(currentFont, isCode);
                currentColour = isCode ? styleData.textColour : styleData.textColour.withAlpha((juce::uint8) 0xcc);
                break;
            }
            case '|':
                if (! isCode)
                    return;
                addCharacterToCurrentBlock('|');
                break;
            case '[':
                if (isCode)
                    addCharacterToCurrentBlock('[');
                else
                    parseLink();
                break;
            default:
                addCharacterToCurrentBlock(c);

                // The characters up to the next markup keep the style just checked: their bytes
                // are taken from the page as they are.
                {
                    const auto& plain = getPlainBytes().plain;
                    const auto* runStart = cursor.getPosition().getAddress();
                    auto* runEnd = runStart;

                    // In "hello world" the 'h' goes through addCharacterToCurrentBlock, "ello" is
                    // copied here in one piece, and the blank returns to the switch. The run holds
                    // no line feed, so skipping it leaves the line number right. The cast matters:
                    // a signed char from 0x80 up would be a negative index.
                    while (plain[(unsigned char) *runEnd])
                        ++runEnd;

                    if (runEnd != runStart)
                    {
                        pendingText.append(runStart, (size_t) (runEnd - runStart));
                        cursor.skipTo(runEnd);
                    }
                }

                break;
        }

        cursor.next(c);
    }
}

// Entered with the cursor just behind the '['. The text and the URL are noted as positions and
// turned into strings at the end. Without a '(' right after the ']' there is no link: "[x] done"
// puts "[x]" back as text and records nothing.
void MarkdownParser::parseLink()
{
    const auto textStart = cursor.getPosition();
    auto textEnd = textStart, urlStart = textStart, urlEnd = textStart;
    bool markedAsCode = false, complete = false;
    juce::juce_wchar c = 0;

    // p is the position before the character just read, so the end of the text leaves out the ']'.
    // The loop for the URL does the same with ')'.
    for (auto p = cursor.getPosition(); cursor.next(c); p = cursor.getPosition())
    {
        if (c == ']')
        {
            textEnd = p;
            complete = true;
            break;
        }

        markedAsCode = markedAsCode || c == '`';
        textEnd = cursor.getPosition();
    }

    if (complete)
    {
        complete = false;

        if (cursor.matchIf('('))
        {
            urlStart = cursor.getPosition();

            for (auto p = urlStart; cursor.next(c); p = cursor.getPosition())
            {
                if (c == ')')
                {
                    urlEnd = p;
                    complete = true;
                    break;
                }
            }
        }
    }

    auto linkText = juce::String(textStart, textEnd);

    if (markedAsCode)
        linkText = linkText.removeCharacters("`");

    // The text before the link has to be in the block first: the link would otherwise land ahead
    // of it, and the start worked out below would be too small.
    flushPendingText();

    if (! complete)
    {
        currentBlock.append("[" + linkText + "]");
        return;
    }

    if (linkText.startsWithIgnoreCase("button: "))
        linkText = linkText.fromFirstOccurrenceOf("Button: ", false, true);

    // The runs cover the text: where the last one ends is its length, without counting it again.
    const auto numRuns = currentBlock.getNumAttributes();
    // For "See [docs](/a)" the flushed run "See " covers 0 to 4, so the link starts at 4 and its
    // range is 4 to 8. The range counts characters of the shown text, after backticks and a button
    // prefix are gone.
    const int start = numRuns > 0 ? currentBlock.getAttribute(numRuns - 1).range.getEnd() : 0;
    currentBlock.append(linkText, markedAsCode ? blockFonts.codeLink : blockFonts.link, juce::Colour(0xff90ffb1));
    currentFont = blockFonts.text;

    HyperLink h;
    h.valid = true;
    h.url = MarkdownLinkRecord(linkRoot, juce::String(urlStart, urlEnd));
    h.displayString = linkText;
    h.urlRange = { start, start + linkText.length() };
    currentLinks.add(h);
    // Lets getHyperLinkForPosition return at once on a page without links.
    containsLinks = true;
}

void MarkdownParser::parseParagraph(const juce::String& prefix)
{
    resetForNewBlock();
    currentColour = styleData.textColour.withAlpha((juce::uint8) 0xcc);
    // Taken before any text is read, so the element carries the line it starts on, which the
    // mapping between lines and heights relies on.
    const int line = cursor.getLineNumber();

    // The prefix is added as it is: a '*' or '[' in it is not read as markup.
    for (auto p = prefix.getCharPointer(); ! p.isEmpty();)
        addCharacterToCurrentBlock(p.getAndAdvance());

    for (;;)
    {
        // Reads one line per pass, or less when a '|' stops it, and the paragraph goes on until
        // the next character ends it.
        parseText();

        if (cursor.isAtEnd() || endsParagraph(cursor.peek()))
            break;
    }

    elements.add(new TextBlock(this, line, takeCurrentBlock()));
}

//==============================================================================
void MarkdownParser::setImageProvider(ImageProvider* provider)
{
    if (provider != nullptr)
        insertByPriority(imageProviders, provider);
}

void MarkdownParser::setLinkResolver(LinkResolver* resolver)
{
    if (resolver != nullptr)
        insertByPriority(linkResolvers, resolver);
}

// Removes the defaults from the constructor too. Without resolvers, resolveLink() answers each
// link with its error text.
void MarkdownParser::clearResolvers()
{
    imageProviders.clear();
    linkResolvers.clear();
}

juce::String MarkdownParser::resolveLink(const MarkdownLinkRecord& link)
{
    // Asked in order of priority; the first text that is not empty wins.
    for (auto* r : linkResolvers)
    {
        auto text = r->getContent(link);

        if (text.isNotEmpty())
            return text;
    }

    // Returned as page text, so gotoLink shows the message in place of the missing page.
    return "Can't resolve link " + link.toString(MarkdownLinkRecord::UrlWithAnchor);
}

juce::Image MarkdownParser::resolveImage(const MarkdownLinkRecord& link, float width)
{
    return firstValidImage(imageProviders, link, width);
}

juce::File MarkdownParser::getFileToEdit(const MarkdownLinkRecord& link)
{
    for (auto* r : linkResolvers)
    {
        auto f = r->getFileToEdit(link);

        if (f != juce::File())
            return f;
    }

    return {};
}

bool MarkdownParser::gotoLink(const MarkdownLinkRecord& link)
{
    // An anchor names a place on the page on show: it keeps the page's own link.
    if (link.getType() == MarkdownLinkRecord::Anchor)
    {
        lastLink = lastLink.getType() == MarkdownLinkRecord::Invalid ? link : lastLink.withAnchor(link.toString(MarkdownLinkRecord::AnchorWithHash));
        jumpToCurrentAnchor();
        return true;
    }

    // Only the anchor can differ, so the page on show is kept and just scrolled instead of being
    // loaded again.
    if (link.toString(MarkdownLinkRecord::UrlOnly) == lastLink.toString(MarkdownLinkRecord::UrlOnly))
    {
        lastLink = link;
        jumpToCurrentAnchor();
        return true;
    }

    lastLink = link;

    // A resolver that returns true has dealt with the link itself, and the page on show stays.
    for (auto* r : linkResolvers)
        if (r->linkWasClicked(link))
            return true;

    // Deletes the elements of the current page, including the one whose link was followed.
    setText(resolveLink(link).replace("\r\n", "\n"));

    // Also when the previous page had the same anchor: it names a place on the new page.
    jumpToCurrentAnchor();
    return true;
}

// Returns a copy, as the next setText() deletes the elements and their links. pos.y counts from
// the top of the page, and the elements are stacked from 0 down, each with its top margin.
MarkdownParser::HyperLink MarkdownParser::getHyperLinkForPosition(juce::Point<float> pos, juce::Rectangle<float> area)
{
    if (! containsLinks)
        return {};

    float y = 0.0f;

    for (auto* e : elements)
    {
        // Brings heights from another width up to date first, or the sums below would point at the
        // wrong element.
        if (e->lastWidth != area.getWidth())
        {
            e->lastHeight = e->getHeightForWidth(area.getWidth());
            e->lastWidth = area.getWidth();
        }

        const auto band = (float) e->getTopMargin() + e->lastHeight;

        if (pos.x >= area.getX() && pos.x < area.getRight() && pos.y >= y && pos.y < y + band)
        {
            const juce::Point<float> local(pos.x, pos.y - y);
            const HyperLink* best = nullptr;

            // Link areas may overlap, and the smallest one under the point wins: of 100 x 20 and
            // 40 x 20 the second is taken. The areas count from the top of the element's band,
            // margin included.
            for (const auto& h : e->hyperLinks)
                if (h.area.contains(local))
                    if (best == nullptr || h.area.getWidth() * h.area.getHeight() < best->area.getWidth() * best->area.getHeight())
                        best = &h;

            if (best != nullptr)
                return *best;
        }

        y += band;
    }

    return {};
}

// Uses the heights last worked out and lays nothing out, so they have to be up to date for the
// width on show.
float MarkdownParser::getYPositionForLine(int line) const
{
    float y = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements[i];
        const auto h = (float) (int) ((float) e->getTopMargin() + e->lastHeight);
        const int start = e->lineNumber;
        const int end = i + 1 < elements.size() ? elements[i + 1]->lineNumber : start;

        if (line >= start && line < end)
            return y + (float) (line - start) / (float) (end - start) * h;

        y += h;
    }

    return 0.0f;
}

// The way back from getYPositionForLine, with the same whole-pixel heights so that both agree on
// where an element starts.
int MarkdownParser::getLineNumberForY(float y) const
{
    float sum = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements[i];
        const auto h = (float) (int) ((float) e->getTopMargin() + e->lastHeight);
        sum += h;

        if (sum > y)
        {
            const int span = i + 1 < elements.size() ? elements[i + 1]->lineNumber - e->lineNumber : 0;
            return e->lineNumber + juce::roundToInt((1.0f - (sum - y) / h) * (float) span);
        }
    }

    return 0;
}

juce::Array<MarkdownLinkRecord> MarkdownParser::getImageLinks() const
{
    juce::Array<MarkdownLinkRecord> links;

    for (auto* e : elements)
        e->addImageLinks(links);

    return links;
}

namespace
{
bool isLeadingNumberOrBlank(char c)
{
    return c == ' ' || (c >= '0' && c <= '9');
}

/** The anchor form of a text in one pass over its UTF-8 bytes instead of a new string per rule:
    every link of a page is normalised through here. All characters the rules look at are ASCII,
    so only the lower-casing decodes a longer sequence. A link name first turns backslashes into
    slashes, loses its leading numbers and blanks and its brackets, and then starts with a slash. */
/** Whether the rules below leave the text as it is: most link paths reach them a second time
    once they are in their form already (the path without its anchor), so they are not copied. */
bool isInLinkAnchorForm(const char* p, bool asLinkPath)
{
    // A link path in its final form starts with a slash, which also rules out leading numbers and
    // blanks.
    if (asLinkPath && *p != '/')
        return false;

    const char* last = nullptr;

    for (; *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        // A longer sequence may need lower-casing, so it is left to the full pass. The checks here
        // have to cover each rule of linkAnchorOf: one missed would return a text unchanged that
        // still needs work.
        if (c >= 0x80 || (c >= 'A' && c <= 'Z'))
            return false;

        switch (c)
        {
            case ' ': case '(': case ')': case ':': case ',': case ';': case '?':
                return false;
            case '\\': case '[': case ']':
                if (asLinkPath)
                    return false;
                break;
            case '.':
                // At the end of the text p[1] is the terminator and the test stops there, so p[2]
                // is not read beyond it.
                if (p[1] == 'm' && p[2] == 'd')
                    return false;
                break;
            default:
                break;
        }

        last = p;
    }

    // A slash at the end is one the rules remove. An empty text gets here only as an anchor and is
    // left as it is.
    return last == nullptr || *last != '/';
}

// As a link path, "01 Getting Started.md" loses "01 ", then ".md", gets a dash for the blank and
// lower case, and comes out as "/getting-started".
juce::String linkAnchorOf(const juce::String& text, bool asLinkPath)
{
    const auto* p = text.toRawUTF8();

    if (isInLinkAnchorForm(p, asLinkPath))
        return text;

    if (asLinkPath)
        while (isLeadingNumberOrBlank(*p))
            ++p;

    // Both steps write into buffers the thread keeps: every link and headline of a page comes
    // through here, and only the finished text is allocated.
    thread_local std::string s;
    s.clear();

    for (; *p != 0; ++p)
    {
        auto c = *p;

        if (asLinkPath)
        {
            if (c == '\\')
                c = '/';
            else if (c == '[' || c == ']')
                continue;
        }

        if (c != '(' && c != ')' && c != ':' && c != ',' && c != ';' && c != '?')
            s += c;
    }

    if (! s.empty() && s.back() == '/')
        s.pop_back();

    thread_local std::string result;
    result.clear();

    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '.' && i + 2 < s.size() && s[i + 1] == 'm' && s[i + 2] == 'd')
        {
            // Two here and one from the loop skip the three characters of ".md".
            i += 2;
            continue;
        }

        const auto c = (unsigned char) s[i];

        if (c == ' ')
            result += '-';
        else if (c < 0x80)
            result += (char) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else
        {
            auto sequence = juce::CharPointer_UTF8(s.data() + i);
            const auto* sequenceStart = sequence.getAddress();
            const auto character = sequence.getAndAdvance();
            char lower[8] = {};
            juce::CharPointer_UTF8 writer(lower);
            writer.write(juce::CharacterFunctions::toLowerCase(character));
            writer.writeNull();
            result += lower;
            // Moves to the last byte of the sequence, as the loop adds one more: a two-byte
            // character adds 1 here.
            i += (size_t) (sequence.getAddress() - sequenceStart) - 1;
        }
    }

    // Only now: a removed ".md" may have uncovered a slash at the start.
    if (asLinkPath && (result.empty() || result.front() != '/'))
        result.insert(result.begin(), '/');

    return juce::String(juce::CharPointer_UTF8(result.data()), juce::CharPointer_UTF8(result.data() + result.size()));
}
} // namespace

// For names within a page. It keeps a leading number and adds no slash: "3 Setup" becomes
// "3-setup", where makeLinkPath gives "/setup".
juce::String MarkdownParser::makeLinkAnchor(const juce::String& text)
{
    return linkAnchorOf(text, false);
}

juce::String MarkdownParser::makeLinkPath(const juce::String& text)
{
    return linkAnchorOf(text, true);
}

//==============================================================================
MarkdownParser::Element::Element(MarkdownParser* p, int line) : hyperLinks(p->currentLinks), parent(p), lineNumber(line)
{
    // Kept as long as the page: without the spare room a copied list grows with.
    hyperLinks.minimiseStorageOverheads();
}

void MarkdownParser::Element::drawHighlight(juce::Graphics& g, juce::Rectangle<float> area)
{
    if (selected)
    {
        g.setColour(parent->styleData.bgColour.contrasting(1.0f).withAlpha((juce::uint8) 0x0d));
        // Reaches 6 pixels beyond the area at the top and at the bottom, hence the 12 added to the
        // height.
        g.fillRoundedRectangle(area.getX(), area.getY() - 6.0f, juce::jmax(area.getWidth(), 0.0f),
                               juce::jmax(area.getHeight() + 12.0f, 0.0f), 3.0f);
    }

    // Copied by value on purpose: the stored areas are relative to the element and must not move
    // with each repaint.
    for (auto r : searchResults)
    {
        g.setColour(juce::Colour(0xffff0000).withAlpha((juce::uint8) 0x80));
        r.translate(area.getX(), area.getY());
        g.fillRoundedRectangle(r, 3.0f);
        g.drawRoundedRectangle(r, 3.0f, 1.0f);
    }
}

juce::Array<juce::Range<int>> MarkdownParser::Element::findSearchRanges(const juce::String& text, const juce::String& searchText,
                                                                        bool countLineFeeds)
{
    juce::Array<juce::Range<int>> ranges;
    const int n = searchText.length();

    // A single character would hit almost everywhere, so searches start at two.
    if (n < 2)
        return ranges;

    int counter = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (p.compareUpTo(searchText.getCharPointer(), n) == 0)
        {
            // Ranges count characters, not bytes, and do not overlap: "aa" in "aaaa" gives 0 to 2
            // and 2 to 4.
            ranges.add({ counter, counter + n });
            p += n;
            counter += n;
            continue;
        }

        // With countLineFeeds off, line feeds take no position: "cd" in "ab\ncd" is found at 2 to
        // 4 instead of 3 to 5.
        if (p.getAndAdvance() != '\n' || countLineFeeds)
            ++counter;
    }

    return ranges;
}

void MarkdownParser::Element::searchInStyledText(const juce::AttributedString& text, const juce::String& searchText)
{
    // Done before the checks below, so an empty search, or one without a hit, also removes the old
    // marks.
    searchResults.clearQuick();

    if (searchText.isEmpty())
        return;

    const auto ranges = findSearchRanges(text.getText(), searchText, false);

    if (ranges.isEmpty())
        return;

    // Made only when there is a hit, and at lastWidth, so the height must have been asked for at
    // the width on show or the marks will not match the drawn lines. The shift puts the areas
    // below the top margin.
    MarkdownTextLayout layout(text, lastWidth, true);
    layout.shiftY((float) getTopMargin());

    for (const auto& r : ranges)
        searchResults.add(layout.getGlyphBounds(r));
}

// forceUpdate is for content that changed while the width stayed the same.
float MarkdownParser::Element::getHeightForWidthCached(float width, bool forceUpdate)
{
    if (width == lastWidth && ! forceUpdate)
        return lastHeight;

    lastHeight = getHeightForWidth(width);
    lastWidth = width;
    return lastHeight;
}

void MarkdownParser::Element::prepareLinksForHtmlExport()
{
    getHeightForWidth(850.0f);

    for (auto& h : hyperLinks)
    {
        // Kept for the error message, as the resolvers may change the link beyond recognition.
        const auto before = h.url.toString(MarkdownLinkRecord::UrlWithAnchor);
        auto resolved = parent->getDatabaseLink(h.url);

        // Each resolver gets the result of the one before, so their priority order matters here.
        for (auto* r : parent->linkResolvers)
            resolved = r->resolveURL(resolved);

        // Throws a string that the caller has to catch; links earlier in the list have been
        // replaced by then.
        if (resolved.getType() == MarkdownLinkRecord::UnresolvedPage)
            throw juce::String("Can't resolve link `" + before + "`");

        h.url = resolved;
    }
}

// The fallback for elements that only build a string; one with much text can override this and
// write straight into the buffer.
void MarkdownParser::Element::appendHtml(std::string& html) const
{
    Markdown2HtmlConverter::appendRaw(html, generateHtml());
}

juce::String MarkdownParser::Element::generateHtmlWithLinks(const juce::File& rootFolder) const
{
    std::string html;
    appendHtmlWithLinks(html, rootFolder);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::reserveHtmlRoom(std::string& html) const
{
    // Room for twice the page's bytes on top of what is there: a page of 1000 bytes reserves 2000
    // more. It is an estimate, and longer output still grows the buffer.
    html.reserve(html.size() + 2 * std::strlen(markdownCode.toRawUTF8()));
}

void MarkdownParser::Element::appendHtmlWithLinks(std::string& html, const juce::File& rootFolder) const
{
    if (hyperLinks.isEmpty())
    {
        appendHtml(html);
        return;
    }

    // Written in place; only the part from the first placeholder on is written again. That part
    // and each target pass through buffers the thread keeps, so no text is made per link.
    const auto start = html.size();
    appendHtml(html);
    // Starts at this element's own output, so text that was in the buffer before is neither
    // searched nor changed.
    const auto first = html.find("{LINK", start);

    if (first == std::string::npos)
        return;

    thread_local std::string tail;
    // The rest has to be copied out before html is cut, because the replacing pass reads it while
    // writing to html.
    tail.assign(html, first, std::string::npos);
    html.resize(first);
    // Asked once for all links, as it goes to the file system.
    const bool withRoot = rootFolder.isDirectory();

    Markdown2HtmlConverter::appendReplacingLinkPlaceholders(html, tail.data(), tail.size(), hyperLinks.size(),
                                                            [&](std::string& out, int index)
                                                            {
                                                                // The number in a placeholder is the link's index in
                                                                // hyperLinks, so that list must keep its order
                                                                // between parsing and export.
                                                                const auto& link = hyperLinks.getReference(index).url;

                                                                if (withRoot)
                                                                    Markdown2HtmlConverter::appendEscapedHtmlPath(out, link.withRoot(rootFolder, false));
                                                                else
                                                                    Markdown2HtmlConverter::appendEscapedHtmlPath(out, link);
                                                            });
}
} // namespace mivo
