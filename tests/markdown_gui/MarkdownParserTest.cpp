/*
 * Tests the markdown parser, its HTML output, the page header and the link records as one chain
 * from text to page. Most tests are tables of small inputs: a text is given to a parser, which
 * splits it into elements, and the elements are compared by type, copied text, HTML or line
 * number. setText parses at once, while a parser constructed with a text needs a call to parse
 * first. HTML is first written with numbered link placeholders and gets its real paths in a second
 * step. The link tests cover the naming rules those paths depend on, partly with real files in
 * temporary folders.
 */
#include <gtest/gtest.h>

#include "markdown/elements/MarkdownElements.h"
#include "markdown/parser/Markdown2HtmlConverter.h"
#include "markdown/rendering/MarkdownRenderer.h"

using namespace mivo;

namespace
{
// Gives null when the element has another type. Callers that cannot be sure of the type check the
// result before they use it.
template <typename T>
T* elementAs(const MarkdownParser& p, int index)
{
    return dynamic_cast<T*>(p.getElement(index));
}

// The first cast that fits decides the name, so a type derived from another one in this list has
// to be asked before its base. A null pointer fails each cast and gives the question mark.
juce::String typeName(MarkdownParser::Element* e)
{
    using P = MarkdownParser;

    if (dynamic_cast<P::Headline*>(e) != nullptr) return "Headline";
    if (dynamic_cast<P::EnumerationList*>(e) != nullptr) return "EnumerationList";
    if (dynamic_cast<P::BulletPointList*>(e) != nullptr) return "BulletPointList";
    if (dynamic_cast<P::Comment*>(e) != nullptr) return "Comment";
    if (dynamic_cast<P::CodeBlock*>(e) != nullptr) return "CodeBlock";
    if (dynamic_cast<P::MarkdownTable*>(e) != nullptr) return "MarkdownTable";
    if (dynamic_cast<P::ImageElement*>(e) != nullptr) return "ImageElement";
    if (dynamic_cast<P::ActionButton*>(e) != nullptr) return "ActionButton";
    if (dynamic_cast<P::TextBlock*>(e) != nullptr) return "TextBlock";
    return "?";
}

// Turns a page into a list of names, so one joined string checks the number, the types and the
// order of its elements together.
juce::StringArray typesOf(const MarkdownParser& p)
{
    juce::StringArray types;

    for (int i = 0; i < p.getNumElements(); ++i)
        types.add(typeName(p.getElement(i)));

    return types;
}

// One block of each common kind, with blank lines between them. Tests depend on its exact lines
// and on its order, so a change here moves the line numbers and indices they expect.
const char* const wholePage = "# Title\n\nA paragraph with **bold** text.\n\n- a\n- b\n\n1. x\n2. y\n\n> note\n\n```cpp\nint x;\n```\n\n"
                              "| A | B |\n|---|---|\n| c | d |\n";
} // namespace

TEST(MarkdownParser, AWholePageParsesIntoItsElements)
{
    MarkdownParser p(wholePage);
    // The constructor only takes the text; without this call there would be no elements to look
    // at.
    p.parse();

    ASSERT_TRUE(p.getParseResult().wasOk()) << p.getParseResult().getErrorMessage();
    EXPECT_EQ(typesOf(p).joinIntoString(","), "Headline,TextBlock,BulletPointList,EnumerationList,Comment,CodeBlock,MarkdownTable");

    auto* h = elementAs<MarkdownParser::Headline>(p, 0);
    EXPECT_EQ(h->level, 1);
    EXPECT_EQ(h->anchorURL, "#title");
    EXPECT_TRUE(h->isFirst);

    // Copied text is what the reader sees: the asterisks are gone here, while the lists below get
    // their marks written back.
    EXPECT_EQ(p.getElement(1)->getTextToCopy(), "A paragraph with bold text.");
    EXPECT_EQ(p.getElement(2)->getTextToCopy(), "- a\n- b\n");
    EXPECT_EQ(p.getElement(3)->getTextToCopy(), "1. x\n2. y\n");
    EXPECT_EQ(p.getElement(4)->getTextToCopy(), "note");
    EXPECT_EQ(p.getElement(5)->getTextToCopy(), "int x;");
    // A table has no text form of its own and copies as this one word.
    EXPECT_EQ(p.getElement(6)->getTextToCopy(), "Table");
    EXPECT_EQ(p.getElement(5)->generateHtml(), "<pre><code class=\"language-clike line-numbers\">int x;</code></pre>\n");

    // The bold run is a bold font in the styled text and a b tag in the HTML.
    EXPECT_EQ(p.getElement(1)->generateHtml(), "<p>A paragraph with <b>bold</b>\n text.</p>\n");
    EXPECT_EQ(p.getElement(2)->generateHtml(), "<ul><li>a</li>\n<li>b</li>\n</ul>\n");
    EXPECT_EQ(p.getElement(3)->generateHtml(), "<ol><li>x</li>\n<li>y</li>\n</ol>\n");
    EXPECT_EQ(p.getElement(4)->generateHtml(), "<p class=\"comment\">note</p>\n");
    // The header cells are bold and stand directly in thead, without a row tag. Each cell text
    // keeps the blank that stood before the closing bar.
    EXPECT_EQ(p.getElement(6)->generateHtml(),
              "<table><thead><td><b>A </b>\n</td>\n<td><b>B </b>\n</td>\n</thead>\n<tr><td>c </td>\n<td>d </td>\n</tr>\n</table>\n");
    // The id is the anchor without its hash sign, so a link ending in #title finds this headline.
    EXPECT_EQ(h->generateHtml(), "<h1 id=\"title\"><b>Title</b>\n</h1>\n");

    // Lines count from 0: each element knows where it starts.
    EXPECT_EQ(p.getElement(0)->lineNumber, 0);
    EXPECT_EQ(p.getElement(2)->lineNumber, 4);
    EXPECT_EQ(p.getElement(6)->lineNumber, 16);
}

TEST(MarkdownParser, SyntaxErrorsGiveTheirTextsAndKeepWhatCameBefore)
{
    // An error ends the parse but leaves the finished elements in place, which elementsBefore
    // counts.
    struct Case
    {
        const char* text;
        const char* error;
        int elementsBefore;
    };

    // In the first case the wrong character has already been read, so the quoted rest starts
    // behind the x. The open code block keeps the paragraph before it. A table fails at different
    // stages: without a line of dashes, with other text in that line, or without a row below it.
    // The last case is no error: the broken button stays ordinary text, and headline and paragraph
    // make two elements.
    const Case cases[] = {
        { "![a]x(url)\nmore", "Line 1 - Error at '(url)\nmore': Expected: (, Actual: x", 0 },
        { "Text\n\n```\nint x;\n", "end tag ``` missing", 1 },
        { "| a | b |\n", "Table lines needed", 0 },
        { "| a |\n| x |\n| c |\n", "Table lines illegal text:  x ", 0 },
        { "| a |\n|---|\n", "No table rows defined", 0 },
        { "---\n- a\n---\n", "Error at YAML Header parsing: no item for list", 0 },
        { "---\nkeywords: x\nnothing here\n---\n", "Error at YAML Header parsing: no value", 0 },
        { "# One\n\nSecond line $[b]x", "", 2 },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p({});
        p.setText(c.text);

        // A case without an error text must parse. The others are compared word for word, because
        // the message is all a writer gets to find the mistake.
        if (juce::String(c.error).isEmpty())
            EXPECT_TRUE(p.getParseResult().wasOk()) << c.text;
        else
            EXPECT_EQ(p.getParseResult().getErrorMessage(), juce::String(c.error)) << c.text;

        EXPECT_EQ(p.getNumElements(), c.elementsBefore) << c.text;
    }
}

TEST(MarkdownParser, ACursorMismatchCountsLinesAndCharacters)
{
    // The wrong character is the line feed that ends line 3: the message names line 4.
    MarkdownParser p({});
    p.setText("x\n\n![a]\n(u)");
    EXPECT_EQ(p.getParseResult().getErrorMessage(), "Line 4 - Error at '(u)': Expected: (, Actual: \n");

    // The letter takes two bytes but counts as one character, so advancing by one must land on the
    // b. The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    MarkdownParser::Iterator it(juce::String(juce::CharPointer_UTF8("\xc3\xa4" "b\nc")));
    EXPECT_TRUE(it.advance(1));
    EXPECT_EQ(it.peek(), (juce::juce_wchar) 'b');
    EXPECT_EQ(it.advanceLine(), "b\n");
    // The line number rises when the line feed is consumed, so it names the line the cursor now
    // stands on, counted from 0.
    EXPECT_EQ(it.getLineNumber(), 1);
    juce::juce_wchar c = 0;
    // The c is the last character. Reading past it fails without moving, and peek then gives 0,
    // which match takes for no character at all.
    EXPECT_TRUE(it.next(c));
    EXPECT_FALSE(it.next(c));
    EXPECT_EQ(it.peek(), 0);
    EXPECT_FALSE(it.match('x'));
}

TEST(MarkdownParser, InlineTextLinksAndLineBreaks)
{
    MarkdownParser p({});
    p.setText("See [Docs](/manual/intro) now");

    auto* t = elementAs<MarkdownParser::TextBlock>(p, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->hyperLinks.size(), 1);
    EXPECT_EQ(t->hyperLinks[0].displayString, "Docs");
    // The range belongs to the shown text, not to the markdown: the word See and its blank take
    // positions 0 to 3, so Docs runs from 4 up to, but not including, 8.
    EXPECT_EQ(t->hyperLinks[0].urlRange, juce::Range<int>(4, 8));
    // The leading slash of the link is dropped, so the address is relative to the base, which is
    // empty here.
    EXPECT_EQ(t->generateHtmlWithLinks({}), "<p>See <a href=\"manual/intro\">Docs</a>\n now</p>\n");

    struct Case
    {
        const char* text;
        const char* shown;
    };

    // Two blanks force a line break, with or without a line feed behind them. A single line feed
    // vanishes, so words are only kept apart by a blank that stands before it. Marks between
    // backticks stay as typed. A bracket that is never closed takes the rest of the text, line
    // feed included, and is shown closed; an address that is never closed is dropped and leaves
    // the bracketed name.
    const Case cases[] = {
        { "[Button: Go](/x)", "Go" },
        { "[button: Go](/x)", "Go" },
        { "one  two", "one\ntwo" },
        { "one  \ntwo", "one\ntwo" },
        { "one \ntwo", "one two" },
        { "one\ntwo", "onetwo" },
        { "`a*b[c|d`", "a*b[c|d" },
        { "[never closed\nrest", "[never closed\nrest]" },
        { "[a] b", "[a] b" },
        { "[a](never closed", "[a]" },
        { "x ![i](/i.png) y", "x !i y" },
    };

    for (const auto& c : cases)
    {
        // The parser is used again for each case, so the check for one element also shows that
        // setText throws the previous page away.
        p.setText(c.text);
        ASSERT_EQ(p.getNumElements(), 1) << c.text;
        EXPECT_EQ(p.getElement(0)->getTextToCopy(), juce::String(c.shown)) << c.text;
    }

    // Ranges count characters, not bytes.
    p.setText(juce::String(juce::CharPointer_UTF8("\xc3\xa4[l](/x)")));
    // The first letter is one character but two bytes. Counting bytes would give 2 to 3 and
    // underline the wrong place.
    EXPECT_EQ(p.getElement(0)->hyperLinks[0].urlRange, juce::Range<int>(1, 2));
    EXPECT_TRUE(p.hasLinks());

    p.setText("No links here");
    EXPECT_FALSE(p.hasLinks());
}

// Italic must change the slant alone. The surrounding size and weight have to survive it, also
// when a headline follows a paragraph in the same parse.
TEST(MarkdownParser, ItalicMarksKeepTheHeightAndWeightAroundThem)
{
    // The same marks in texts of other sizes and weights, one after the other in one parse.
    // (What follows a closing italic mark inside bold text is left out here.)
    MarkdownParser p({});
    p.setText("a *b* c **d *e* f** *g*\n\n# H *i* j\n\n- *k* l\n");
    ASSERT_EQ(p.getNumElements(), 3);

    // A run is found by its exact text, blanks included, so a text listed here must be unique
    // within its element.
    struct Run { int element; const char* text; bool italic; bool bold; };
    const Run runs[] = {
        { 0, "b", true, false }, { 0, " c ", false, false }, { 0, "d ", false, true }, { 0, "e", true, true }, { 0, "g", true, false },
        { 1, "H ", false, true }, { 1, "i", true, true },
    };

    const auto textHeight = p.getStyleData().fontSize;
    // The headline height is asked from the headline class and derived from the same font size, so
    // the test holds when the default size changes.
    const auto headlineHeight = MarkdownParser::Headline::getFontHeight(1, textHeight);

    // Gives the first run whose characters are exactly the text, or null. The pointer leads into
    // the string passed in, which therefore has to live as long as the result is used.
    auto runOf = [](const juce::AttributedString& s, const char* text) -> const juce::AttributedString::Attribute* {
        for (int i = 0; i < s.getNumAttributes(); ++i)
            if (s.getText().substring(s.getAttribute(i).range.getStart(), s.getAttribute(i).range.getEnd()) == text)
                return &s.getAttribute(i);

        return nullptr;
    };

    for (const auto& r : runs)
    {
        // Bound to a name for the rest of the loop body, because the run found below points into
        // it.
        const auto& content = r.element == 0 ? elementAs<MarkdownParser::TextBlock>(p, 0)->content
                                             : elementAs<MarkdownParser::Headline>(p, 1)->content;
        const auto* run = runOf(content, r.text);
        ASSERT_NE(run, nullptr) << r.text;
        EXPECT_EQ(run->font.isItalic(), r.italic) << r.text;
        EXPECT_EQ(run->font.getTypefaceStyle().containsIgnoreCase("bold"), r.bold) << r.text;
        EXPECT_FLOAT_EQ(run->font.getHeight(), r.element == 0 ? textHeight : headlineHeight) << r.text;
    }

    // List rows carry their own styled text. Its last run is looked up with its leading blank,
    // since the italic part ends right after the k.
    const auto& row = elementAs<MarkdownParser::BulletPointList>(p, 2)->rows.getReference(0).content;
    ASSERT_NE(runOf(row, "k"), nullptr);
    EXPECT_TRUE(runOf(row, "k")->font.isItalic());
    EXPECT_FALSE(runOf(row, " l")->font.isItalic());
}

TEST(MarkdownParser, BlockBoundariesFollowTheFirstCharacterOfALine)
{
    struct Case
    {
        const char* text;
        const char* types;
    };

    // A number opens a list only with a dot behind it, so 12 monkeys is a paragraph and also ends
    // a list above it. Dashes in the middle of a page are no header and come out as a list
    // element. Each quoted line makes its own comment. A table may begin with its line of dashes
    // and then has no header text. Text behind an image on the same line becomes an element of its
    // own.
    const Case cases[] = {
        { "", "" },
        { "0 starts a paragraph", "TextBlock" },
        { "12 monkeys", "TextBlock" },
        { "1. a\n2. b\n12 monkeys", "EnumerationList,TextBlock" },
        { "1. # Headline", "EnumerationList,Headline" },
        { "para\n```\ncode\n```", "TextBlock" },
        { "para\n# h", "TextBlock,Headline" },
        { "text\n\n---\nlater", "TextBlock,BulletPointList,TextBlock" },
        { "> one\n> two", "Comment,Comment" },
        { "$[Go](/a)", "ActionButton" },
        { "![i](/i.png) tail", "ImageElement,TextBlock" },
        { "|---|---|\n| a | b |\n", "MarkdownTable" },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p({});
        p.setText(c.text);
        EXPECT_TRUE(p.getParseResult().wasOk()) << c.text << ": " << p.getParseResult().getErrorMessage();
        EXPECT_EQ(typesOf(p).joinIntoString(","), juce::String(c.types)) << c.text;
    }

    MarkdownParser numbers({});
    numbers.setText("1. a\n1. b\n\n12 monkeys");
    // Items are numbered by position: the second one was typed as 1 and is copied as 2.
    EXPECT_EQ(numbers.getElement(0)->getTextToCopy(), "1. a\n2. b\n");
    EXPECT_EQ(numbers.getElement(1)->getTextToCopy(), "12 monkeys");
}

TEST(MarkdownParser, CodeBlocksEndAtThreeTicksAndCountTheirLines)
{
    struct Case
    {
        const char* text;
        const char* code; // of the first element, a code block
        int lineOfSecond; // the line the element after it starts on
    };

    const Case cases[] = {
        { "```\na\n\xc3\xa4 `b` ``c``\n```\n\n# After", "a\n\xc3\xa4 `b` ``c``", 5 },
        { "```cpp\nint x;\n````\nrest", "int x;", 2 }, // the fourth tick starts a paragraph
        { "``````\n\n\n# H", "", 3 },
        { "```\n` `` `\xe2\x82\xac`\n```\n> c", "` `` `\xe2\x82\xac`", 3 },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p({});
        // The literals hold UTF-8 bytes and have to be decoded as such, or the expected texts
        // would not match.
        p.setText(juce::String::fromUTF8(c.text));
        ASSERT_TRUE(p.getParseResult().wasOk()) << c.text << ": " << p.getParseResult().getErrorMessage();
        ASSERT_EQ(p.getNumElements(), 2) << c.text;
        EXPECT_EQ(p.getElement(0)->getTextToCopy(), juce::String::fromUTF8(c.code)) << c.text;
        EXPECT_EQ(p.getElement(1)->lineNumber, c.lineOfSecond) << c.text;
    }

    // Two ticks and a tick before the end close nothing.
    MarkdownParser open({});
    open.setText("# T\n\n```\ncode ``\n`");
    EXPECT_EQ(open.getParseResult().getErrorMessage(), "end tag ``` missing");
    // The unfinished block itself adds no element, the headline before it stays.
    EXPECT_EQ(typesOf(open).joinIntoString(","), "Headline");
}

TEST(MarkdownParser, CodeBlockTagsSelectTheSyntax)
{
    struct Case
    {
        const char* text;
        int syntax;
        const char* code;
        const char* htmlClass;
    };

    // The tag is matched by its beginning, so cppx selects cpp and the left-over x becomes the
    // first line of the code. Blocks without a tag and snippets have no style class of their own
    // and share the one for JavaScript.
    const Case cases[] = {
        { "```javascript\nvar x = 1;\n```", MarkdownParser::CodeBlock::javascript, "var x = 1;", "language-javascript" },
        { "```\na < b & c\n```", MarkdownParser::CodeBlock::none, "a < b & c", "language-javascript" },
        { "```xml\n<a/>\n```", MarkdownParser::CodeBlock::xml, "<a/>", "language-xml" },
        { "```cppx\nint y;\n```", MarkdownParser::CodeBlock::cpp, "x\nint y;", "language-clike" },
        { "```snippet\n{x}\n```", MarkdownParser::CodeBlock::snippet, "{x}", "language-javascript" },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p({});
        p.setText(c.text);
        auto* b = elementAs<MarkdownParser::CodeBlock>(p, 0);
        ASSERT_NE(b, nullptr) << c.text;
        EXPECT_EQ(b->syntax, c.syntax) << c.text;
        // The element holds the code unescaped, because the same text is copied and shown.
        // Escaping happens when the HTML is written.
        EXPECT_EQ(b->code, juce::String(c.code)) << c.text;
        EXPECT_TRUE(b->generateHtml().startsWith("<pre><code class=\"" + juce::String(c.htmlClass) + " line-numbers\">")) << c.text;
    }

    // Code text is escaped in the HTML, so "<" and "&" stay text.
    MarkdownParser p({});
    p.setText("```\na < b & c\n```");
    EXPECT_EQ(p.getElement(0)->generateHtml(), "<pre><code class=\"language-javascript line-numbers\">a &lt; b &amp; c</code></pre>\n");
}

TEST(MarkdownHtml, TextAndAttributesAreEscaped)
{
    MarkdownParser p({});
    // The quote inside the address is the dangerous character for an attribute, while in running
    // text it would be left alone.
    p.setText("a <script> & [x](/q\"a)");
    auto html = p.getElement(0)->generateHtmlWithLinks({});
    EXPECT_TRUE(html.startsWith("<p>a &lt;script&gt; &amp; <a href=\"q&quot;a\">")) << html;

    juce::AttributedString s;
    const auto f = MarkdownStyleData().font.withHeight(17.0f);
    s.append("plain\n", f);
    // The converter has nothing but fonts to go by: a bold style becomes a b tag and an underline
    // marks a link.
    s.append("bold", getBoldFontVariant(f).withStyle(juce::Font::bold));
    auto link = f;
    link.setUnderline(true);
    s.append("link", link);

    int counter = 0;
    // An underlined run does not know its address, so a placeholder with the current number is
    // written and the counter moves on. It is shared between calls, which lets an element made of
    // several texts number its links without repeats.
    EXPECT_EQ(Markdown2HtmlConverter::textToHtml(s, counter), "plain<br><b>bold</b>\n<a href=\"{LINK0}\">link</a>\n");
    EXPECT_EQ(counter, 1);
    // The attributes go behind the tag name, and a line feed follows the closing tag. That feed
    // appears in many of the expected texts of these tests.
    EXPECT_EQ(Markdown2HtmlConverter::wrapInTag("x", "td", "class=\"c\""), "<td class=\"c\">x</td>\n");
}

TEST(MarkdownHtml, EscapingAndLinkPlaceholdersTable)
{
    struct Escape { const char* text; const char* asText; const char* asAttribute; };
    // Text that already looks like an entity is escaped again, so it is shown exactly as typed.
    // The quote is the one character that differs between the two forms. Bytes beyond ASCII pass
    // through untouched.
    const Escape escapes[] = {
        { "plain", "plain", "plain" },
        { "", "", "" },
        { "a&b<c>d\"e", "a&amp;b&lt;c&gt;d\"e", "a&amp;b&lt;c&gt;d&quot;e" },
        { "&amp;", "&amp;amp;", "&amp;amp;" },
        { "\xc3\xa9<\xe2\x82\xac>", "\xc3\xa9&lt;\xe2\x82\xac&gt;", "\xc3\xa9&lt;\xe2\x82\xac&gt;" },
        { "<<\n>>", "&lt;&lt;\n&gt;&gt;", "&lt;&lt;\n&gt;&gt;" },
    };

    for (const auto& e : escapes)
    {
        const auto text = juce::String::fromUTF8(e.text);
        EXPECT_EQ(Markdown2HtmlConverter::escapeText(text), juce::String::fromUTF8(e.asText)) << e.text;
        EXPECT_EQ(Markdown2HtmlConverter::escapeAttribute(text), juce::String::fromUTF8(e.asAttribute)) << e.text;
    }

    struct Placeholders { const char* html; const char* replaced; };
    // Only a complete placeholder whose number has a target is replaced, and it may occur more
    // than once. With two targets, number 2 is out of range and stays. A leading zero, a missing
    // number, a minus sign, a missing brace or a number too large for an int leave the text as it
    // is.
    const Placeholders placeholders[] = {
        { "<a href=\"{LINK0}\">x</a><a href=\"{LINK1}\">y</a>", "<a href=\"zero\">x</a><a href=\"one\">y</a>" },
        { "{LINK1}{LINK1}{LINK0}", "oneonezero" },
        { "{LINK2} {LINK01} {LINK} {LINK1 {LINK-1}", "{LINK2} {LINK01} {LINK} {LINK1 {LINK-1}" },
        { "{{LINK0}}", "{zero}" },
        { "no links", "no links" },
        { "{LINK", "{LINK" },
        { "{LINK99999999999}", "{LINK99999999999}" },
    };

    const juce::StringArray targets { "zero", "one" };

    for (const auto& c : placeholders)
        EXPECT_EQ(Markdown2HtmlConverter::replaceLinkPlaceholders(c.html, targets), juce::String(c.replaced)) << c.html;

    // Twelve links in one paragraph: "{LINK1}" and "{LINK10}" are told apart.
    juce::String page;

    // Twelve links are needed to reach numbers with two digits, where one placeholder begins like
    // another.
    for (int i = 0; i < 12; ++i)
        page << "[l" << i << "](/p" << i << ") ";

    MarkdownParser p({});
    p.setText(page);
    const auto html = p.getElement(0)->generateHtmlWithLinks({});

    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(html.contains("<a href=\"p" + juce::String(i) + "\">l" + juce::String(i) + "</a>")) << html;

    // A placeholder left over would mean that the elements counted more links than they had
    // addresses for.
    EXPECT_FALSE(html.contains("{LINK")) << html;
}

TEST(MarkdownHtml, LongTextsEscapeEveryMarkedCharacterWhereverItStands)
{
    // Texts longer than a machine word, with one marked character at each position.
    struct Mark { char c; const char* asText; const char* asAttribute; const char* asRun; };
    // The last entry is a control: a percent sign needs no escape and must come out unchanged. A
    // line feed stays in text and attributes but turns into a line break tag in a run.
    const Mark marks[] = {
        { '&', "&amp;", "&amp;", "&amp;" },
        { '<', "&lt;", "&lt;", "&lt;" },
        { '>', "&gt;", "&gt;", "&gt;" },
        { '"', "\"", "&quot;", "\"" },
        { '\n', "\n", "\n", "<br>" },
        { '%', "%", "%", "%" },
    };

    const auto f = MarkdownStyleData().font.withHeight(17.0f);

    for (const auto& m : marks)
    {
        // The lengths lie just below, at and above multiples of eight and leave rests of different
        // size, so a scan that takes several bytes at a time is tried in its main loop and in its
        // tail.
        for (int length : { 7, 8, 9, 16, 23, 40 })
        {
            // The mark visits each position, the first and the last included: 103 texts for one
            // mark over the six lengths.
            for (int at = 0; at < length; ++at)
            {
                std::string text(static_cast<size_t>(length), 'x');
                text[static_cast<size_t>(at)] = m.c;
                // Builds the answer by cutting the text at the mark and putting the entity in its
                // place, without using the converter under test.
                const auto expected = [&](const char* entity) {
                    return juce::String(text.substr(0, static_cast<size_t>(at))) + entity + juce::String(text.substr(static_cast<size_t>(at) + 1));
                };

                EXPECT_EQ(Markdown2HtmlConverter::escapeText(text), expected(m.asText)) << text;
                EXPECT_EQ(Markdown2HtmlConverter::escapeAttribute(text), expected(m.asAttribute)) << text;

                juce::AttributedString s;
                s.append(juce::String(text), f);
                // The string has a single font and therefore a single run, so run 0 is the whole
                // text.
                EXPECT_EQ(Markdown2HtmlConverter::getRunText(s, 0), expected(m.asRun)) << text;
            }
        }
    }
}

TEST(MarkdownHtml, ImageSizesBecomeMaximumWidths)
{
    struct Case
    {
        const char* url;
        const char* html;
    };

    // The size stands behind the colon of the address and never reaches the src. Pixels stay
    // pixels, a plain fraction becomes a percentage, so 0.5 gives 50%, and a percentage is written
    // in pixels. At 2000px no limit is written, the same as without a size.
    const Case cases[] = {
        { "/img.png:200px", "<img style=\"max-width:200px;\" src=\"{LINK0}\"></img>\n" },
        { "/img.png:50%", "<img style=\"max-width:1000px;\" src=\"{LINK0}\"></img>\n" },
        { "/img.png:0.5", "<img style=\"max-width:50%;\" src=\"{LINK0}\"></img>\n" },
        { "/img.png:0%", "<img style=\"max-width:0%;\" src=\"{LINK0}\"></img>\n" },
        { "/img.png:2000px", "<img src=\"{LINK0}\"></img>\n" },
        { "/img.png", "<img src=\"{LINK0}\"></img>\n" },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p({});
        p.setText("![pic](" + juce::String(c.url) + ")");
        ASSERT_EQ(p.getNumElements(), 1) << c.url;
        EXPECT_EQ(p.getElement(0)->generateHtml(), juce::String(c.html)) << c.url;
    }

    MarkdownParser p({});
    p.setText("![pic](/folder/Img.png)");
    // The address is written in lower case and without its leading slash, like the address of a
    // page link.
    EXPECT_EQ(p.getElement(0)->generateHtmlWithLinks({}), "<img src=\"folder/img.png\"></img>\n");

    struct Size
    {
        const char* text;
        double value;
    };

    // The sign carries the unit: a percentage comes back as a negative fraction, so 50% is -0.5,
    // and a value in pixels or without a unit stays positive. Text behind the number is ignored,
    // an exponent is read as part of it, and a text without a number gives 0.
    for (auto s : { Size { "64px", 64.0 }, Size { "50%", -0.5 }, Size { "120", 120.0 }, Size { "", 0.0 }, Size { "12.5px", 12.5 },
                    Size { "33%", -0.33 }, Size { "7px wide", 7.0 }, Size { "1e2px", 100.0 }, Size { "%", 0.0 } })
        EXPECT_DOUBLE_EQ(parseSizeValue(s.text), s.value) << s.text;
}

TEST(MarkdownParser, TableColumnsRowsAndCells)
{
    MarkdownParser p({});
    // The second line sets the widths: a number after the colon fixes a column in pixels,
    // otherwise the count of dashes is its share.
    p.setText("| Name | Value |\n|---:150|-|\n| a | [l](/x) |\n|| b |\n");
    ASSERT_TRUE(p.getParseResult().wasOk()) << p.getParseResult().getErrorMessage();
    auto* t = elementAs<MarkdownParser::MarkdownTable>(p, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->headers.cells.size(), 2);
    // Both kinds of width live in one number: a fixed one is stored with 100000 added, so 150
    // pixels become 100150, while the single dash of the other column is the share 1.
    EXPECT_EQ(t->headers.cells[0].length, 100150);
    EXPECT_EQ(t->headers.cells[1].length, 1);
    ASSERT_EQ(t->rows.size(), 2);
    EXPECT_EQ(t->rows[1].cells.size(), 1); // the empty cell is dropped

    // A share is a part of the total: 3 of 4 shares of 400 pixels are 300.
    EXPECT_FLOAT_EQ(MarkdownParser::MarkdownTable::getColumnWidth(3, 4, 400.0f), 300.0f);
    EXPECT_FLOAT_EQ(MarkdownParser::MarkdownTable::getColumnWidth(1, 4, 400.0f), 100.0f);
    EXPECT_FLOAT_EQ(MarkdownParser::MarkdownTable::getColumnWidth(100150, 4, 400.0f), 150.0f);
    // The limit itself still counts as a share, so 100000 of 100000 is the full width and not a
    // fixed width of 0. A total of 0 gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(MarkdownParser::MarkdownTable::getColumnWidth(100000, 100000, 400.0f), 400.0f);
    EXPECT_FLOAT_EQ(MarkdownParser::MarkdownTable::getColumnWidth(0, 0, 400.0f), 0.0f);

    // The fixed column takes 150, the relative one the rest; the link sits in the second column.
    const auto h = t->getHeightForWidth(400.0f);
    EXPECT_GT(h, 20.0f + t->headers.height);
    EXPECT_FLOAT_EQ(t->headers.cells[0].area.getWidth(), 150.0f);
    EXPECT_FLOAT_EQ(t->headers.cells[1].area.getWidth(), 400.0f);
    ASSERT_EQ(t->hyperLinks.size(), 1);
    EXPECT_GE(t->hyperLinks[0].area.getX(), 150.0f);
}

TEST(MarkdownParser, ResolversAndProvidersAreOrderedAndUnique)
{
    // Returns the same text for any link, so the answer shows which resolver was asked.
    struct Resolver : MarkdownParser::LinkResolver
    {
        Resolver(const char* i, int p, juce::String t) : id(i), priority(p), text(std::move(t)) {}
        juce::String getContent(const MarkdownLinkRecord&) override { return text; }
        LinkResolver* clone(MarkdownParser*) const override { return new Resolver(id, priority, text); }
        juce::Identifier getId() const override { return id; }
        int getPriority() const override { return priority; }
        juce::File getFileToEdit(const MarkdownLinkRecord& l) override { return juce::File("/tmp").getChildFile(l.toString(MarkdownLinkRecord::LastSegment)); }
        const char* id;
        int priority;
        juce::String text;
    };

    MarkdownParser p({});
    // With no other resolver the default one answers, and its answer is a message and not an empty
    // string.
    EXPECT_EQ(p.resolveLink(MarkdownLinkRecord(juce::File(), "/nowhere")), "Can't resolve link /nowhere");
    EXPECT_EQ(p.getFileToEdit(MarkdownLinkRecord(juce::File(), "/x")), juce::File());

    // Higher priorities come first, whatever the order of adding. The third resolver has an id
    // that is already taken and is dropped: with the default one that makes three, and the answer
    // stays high although the rejected one has the larger priority.
    p.setLinkResolver(new Resolver("Low", 1, "low"));
    p.setLinkResolver(new Resolver("High", 4, "high"));
    p.setLinkResolver(new Resolver("High", 9, "other"));
    ASSERT_EQ(p.getNumLinkResolvers(), 3);
    EXPECT_EQ(p.getLinkResolver(0)->getId(), juce::Identifier("High"));
    EXPECT_EQ(p.getLinkResolver(2)->getId(), juce::Identifier("DefaultLinkResolver"));
    EXPECT_EQ(p.resolveLink(MarkdownLinkRecord(juce::File(), "/a")), "high");
    // The file comes from the first resolver in the list. It builds the name from the last segment
    // of the link, which turns /a/b into b.
    EXPECT_EQ(p.getFileToEdit(MarkdownLinkRecord(juce::File(), "/a/b")), juce::File("/tmp/b"));
}

TEST(MarkdownParser, WebLinksOpenOnlyAsSafeHttpAddressesWithoutAShell)
{
    juce::StringArray opened;
    // The opener is static and would start a real browser. It is replaced by one that records the
    // address, and put back at the end because the recorder refers to a local variable.
    auto previous = MarkdownParser::DefaultLinkResolver::webLinkOpener;
    MarkdownParser::DefaultLinkResolver::webLinkOpener = [&](const juce::String& url) {
        opened.add(url);
        return true;
    };

    MarkdownParser p({});
    MarkdownParser::DefaultLinkResolver resolver(&p);

    // Each click is reported as handled, even when the address is refused. A refused address must
    // not fall through to page navigation, and the list checked afterwards shows that only the
    // first one was opened.
    for (auto* url : { "https://example.org/a?b=1", "http://example.org/`touch x`", "http://example.org/$(id)", "http://a.org/x\"y",
                       "https://a.org/b c", "httpx://a.org" })
        EXPECT_TRUE(resolver.linkWasClicked(MarkdownLinkRecord(juce::File(), url))) << url;

    EXPECT_EQ(opened, juce::StringArray("https://example.org/a?b=1"));
    // A page link is not the business of this resolver, so it returns false and leaves the link to
    // the others.
    EXPECT_FALSE(resolver.linkWasClicked(MarkdownLinkRecord(juce::File(), "/page")));
    MarkdownParser::DefaultLinkResolver::webLinkOpener = previous;
}

TEST(MarkdownParser, NavigationResolvesPagesAndJumpsWithinThePage)
{
    // Counts how often it is asked for content, which tells a jump within the page from loading it
    // again.
    struct Pages : MarkdownParser::LinkResolver
    {
        juce::String getContent(const MarkdownLinkRecord& l) override
        {
            ++asked;
            const auto u = l.toString(MarkdownLinkRecord::UrlOnly);
            return u == "/a" ? "# A\n\ntext" : (u == "/b" ? "# B" : juce::String());
        }
        LinkResolver* clone(MarkdownParser*) const override { return new Pages(); }
        juce::Identifier getId() const override { return "Pages"; }
        int getPriority() const override { return 2; }
        int asked = 0;
    };

    MarkdownParser p({});
    // The parser takes the resolver over. The plain pointer is kept just to read the counter while
    // the parser lives.
    auto* pages = new Pages();
    p.setLinkResolver(pages);

    EXPECT_TRUE(p.gotoLink(MarkdownLinkRecord(juce::File(), "/a")));
    EXPECT_EQ(p.getCurrentText(), "# A\n\ntext");
    EXPECT_EQ(pages->asked, 1);

    // Same page, other anchor: no new resolution.
    EXPECT_TRUE(p.gotoLink(MarkdownLinkRecord(juce::File(), "/a#text")));
    EXPECT_EQ(pages->asked, 1);
    EXPECT_EQ(p.getLastLink().toString(MarkdownLinkRecord::AnchorWithHash), "#text");

    // A missing page is no silent failure: the message of the default resolver becomes the text of
    // the page.
    p.gotoLink(MarkdownLinkRecord(juce::File(), "/nowhere"));
    EXPECT_EQ(p.getCurrentText(), "Can't resolve link /nowhere");
}

TEST(MarkdownHeader, TheHeaderMakesTheTitleAndItsValues)
{
    MarkdownParser p({});
    // The colour has eight digits, the first two of them the alpha value. The page has no headline
    // of its own, so the first element is the one made from the keywords.
    p.setText("---\nkeywords: Getting Started\nsummary: How to begin\ncolour: #ff90ffb1\nicon: /images/icon_gear\n---\n\nBody text\n");
    ASSERT_TRUE(p.getParseResult().wasOk()) << p.getParseResult().getErrorMessage();

    auto* h = elementAs<MarkdownParser::Headline>(p, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->level, 1);
    EXPECT_TRUE(h->isFirst);
    EXPECT_EQ(h->anchorURL, "#getting-started");
    EXPECT_EQ(h->imageURL.getType(), MarkdownLinkRecord::IconImage);
    // The title height is 1.5 * 18 + 21 = 48, and the image of the header travels with the
    // headline.
    EXPECT_FLOAT_EQ(h->content.getAttribute(0).font.getHeight(), 1.5f * 18.0f + 21.0f);

    const auto header = p.getHeader();
    EXPECT_EQ(header.getColour(), juce::Colour(0xff90ffb1));
    EXPECT_EQ(header.getDescription(), "How to begin");
    EXPECT_EQ(header.getIcon(), "/images/icon_gear");
    EXPECT_EQ(header.getKeywords(), juce::StringArray("Getting Started"));
    // Keys are compared with their case, so the capital letter finds nothing and gives an empty
    // list.
    EXPECT_EQ(header.getKeyValues("Keywords"), juce::StringArray());

    // Keywords may also be a list. The first item becomes the title and its anchor, and a colon
    // within an item does not split it.
    p.setText("---\nkeywords:\n- First\n- Second: with colon\ncolour: #90ffb1\n---\n");
    EXPECT_EQ(p.getHeader().getKeywords(), juce::StringArray("First", "Second: with colon"));
    // The six digits are read as they stand, without an alpha part, so the value is 0x0090ffb1 and
    // its alpha is 0.
    EXPECT_EQ(p.getHeader().getColour().getAlpha(), 0);
    EXPECT_EQ(elementAs<MarkdownParser::Headline>(p, 0)->anchorURL, "#first");

    // A header without keywords makes no title; one cut off at the end is accepted.
    p.setText("---\nsummary: x\n");
    EXPECT_TRUE(p.getParseResult().wasOk());
    EXPECT_EQ(p.getNumElements(), 0);

    EXPECT_EQ(MarkdownHeader::getHeaderText("no header"), "");
    EXPECT_EQ(MarkdownHeader::getContentWithoutHeader("no header"), "no header");
    // The two parts add up to the whole page: the header keeps both lines of dashes and the line
    // feed behind them, and the content starts right after.
    EXPECT_EQ(MarkdownHeader::getHeaderText("---\na: b\n---\nbody"), "---\na: b\n---\n");
    EXPECT_EQ(MarkdownHeader::getContentWithoutHeader("---\na: b\n---\nbody"), "body");
}

TEST(MarkdownHeader, StubPagesAreWrittenOnceWithAHeader)
{
    juce::TemporaryFile tmp;
    const auto folder = tmp.getFile().getChildFile("getting-started");
    ASSERT_TRUE(folder.createDirectory());

    // Readme says nothing about a page, so the title comes from the folder: getting-started
    // becomes Getting Started. Another file name, as in the second call below, is used itself.
    const auto page = createEmptyMarkdownPage(folder, "Readme", {});
    ASSERT_TRUE(page.existsAsFile());
    const auto lines = juce::StringArray::fromLines(page.loadFileAsString());
    EXPECT_EQ(lines[0], "---");
    EXPECT_EQ(lines[1], "keywords: Getting Started");
    // An empty description leaves a reminder in the file for the author to replace.
    EXPECT_EQ(lines[2], "summary:  [Enter summary]");
    EXPECT_TRUE(lines[3].startsWith("author:   "));
    EXPECT_EQ(lines[4], "modified: " + juce::Time::getCurrentTime().formatted("%d.%m.%Y"));
    EXPECT_EQ(lines[5], "---");
    EXPECT_EQ(lines[7], "![warning](/images/icon_warning:64px)  ");
    EXPECT_TRUE(lines[8].startsWith("> Oops, this document has not been created yet."));

    // The stub parses: its title comes from the header.
    MarkdownParser p(page.loadFileAsString());
    p.parse();
    EXPECT_TRUE(p.getParseResult().wasOk());
    EXPECT_EQ(elementAs<MarkdownParser::Headline>(p, 0)->anchorURL, "#getting-started");

    const auto other = createNewMarkdownFile(folder, "Other", "New file");
    EXPECT_EQ(juce::StringArray::fromLines(other.loadFileAsString())[1], "keywords: Other");
    EXPECT_EQ(juce::StringArray::fromLines(other.loadFileAsString())[2], "summary:  New file");

    juce::MemoryBlock before;
    // Plays the author's own text. The last argument keeps the line ends as given, and Windows
    // line ends would betray a file that was read and written again.
    ASSERT_TRUE(other.appendText("\r\nown text\r\n", false, false, nullptr));
    other.loadFileAsData(before);
    // For an existing file the call just returns it and ignores the new description. The files are
    // compared as bytes, so any rewriting would show.
    EXPECT_EQ(createEmptyMarkdownPage(folder, "Other", "again"), other);
    juce::MemoryBlock after;
    other.loadFileAsData(after);
    EXPECT_EQ(before, after);
}

TEST(MarkdownLinkRecord, LinksTypesAndTextForms)
{
    // A record made with a root looks at the disk to find its type, so the pages are created
    // before the links.
    juce::TemporaryFile tmp;
    const auto root = tmp.getFile();
    ASSERT_TRUE(root.getChildFile("Manual").createDirectory());
    ASSERT_TRUE(root.getChildFile("Manual/Readme.md").replaceWithText("---\nkeywords: The Manual\n---\n# x"));
    ASSERT_TRUE(root.getChildFile("Manual/Intro.md").replaceWithText("intro"));
    ASSERT_TRUE(root.getChildFile("getting-started.md").replaceWithText("gs"));

    const MarkdownLinkRecord anchor(root, "#Intro");
    EXPECT_EQ(anchor.getType(), MarkdownLinkRecord::Anchor);
    EXPECT_EQ(anchor.toString(MarkdownLinkRecord::UrlOnly), "");

    // Without a root there is nothing to look up, and the page stays unresolved. The path is cut
    // at the hash and both parts are put in lower case.
    const MarkdownLinkRecord unrooted(juce::File(), "/Folder/Page#Intro");
    EXPECT_EQ(unrooted.getType(), MarkdownLinkRecord::UnresolvedPage);
    EXPECT_EQ(unrooted.toString(MarkdownLinkRecord::UrlOnly), "/folder/page");
    EXPECT_EQ(unrooted.toString(MarkdownLinkRecord::AnchorWithHash), "#intro");
    EXPECT_EQ(unrooted.toString(MarkdownLinkRecord::UrlSubPath), "page");

    // The size behind the colon is extra text and no part of the name. An icon link has no
    // extension, so png is added for the file and for the HTML path.
    const MarkdownLinkRecord icon(root, "/images/icon_gear:32px");
    EXPECT_EQ(icon.getType(), MarkdownLinkRecord::IconImage);
    EXPECT_EQ(icon.toString(MarkdownLinkRecord::IconName), "gear");
    EXPECT_EQ(icon.getImageFile(), root.getChildFile("images/icon_gear.png"));
    EXPECT_EQ(icon.toString(MarkdownLinkRecord::HtmlPath), "images/icon_gear.png");

    // Link paths are lower case; the files are found whatever their case.
    const MarkdownLinkRecord folder(root, "/Manual");
    EXPECT_EQ(folder.getType(), MarkdownLinkRecord::Directory);
    EXPECT_EQ(folder.toString(MarkdownLinkRecord::HtmlPath), "manual/index.html");
    // A folder link stands for the Readme inside it, which also gives the title through its
    // header. In HTML the same folder is its index page.
    EXPECT_EQ(folder.getPageContent(), root.getChildFile("Manual/Readme.md"));
    EXPECT_EQ(folder.getDisplayTitle(), "The Manual");
    EXPECT_EQ(folder.toString(MarkdownLinkRecord::MarkdownLinkText), "[The Manual](/manual)");

    const MarkdownLinkRecord intro(root, "/manual/intro#usage");
    EXPECT_EQ(intro.getType(), MarkdownLinkRecord::PageFile);
    EXPECT_EQ(intro.toString(MarkdownLinkRecord::HtmlPath), "manual/intro.html#usage");
    EXPECT_EQ(intro.toString(MarkdownLinkRecord::FileText), "intro");
    EXPECT_TRUE(intro.isChildOf(folder));
    EXPECT_EQ(intro.getDisplayTitle(), "Intro");

    // A title works as a link, because it is brought into path form before the file is looked up.
    const MarkdownLinkRecord page(root, "Getting Started");
    EXPECT_EQ(page.getType(), MarkdownLinkRecord::PageFile);
    EXPECT_EQ(page.toString(MarkdownLinkRecord::UrlOnly), "/getting-started");
    EXPECT_EQ(page.getTitleCaseName(), "Getting Started");

    const MarkdownLinkRecord web(root, "http://host.org:8080/x#frag");
    EXPECT_EQ(web.getType(), MarkdownLinkRecord::WebLink);
    EXPECT_EQ(web.toString(MarkdownLinkRecord::UrlOnly), "http://host.org");
    EXPECT_EQ(web.getExtraText(), "8080/x#frag");
    EXPECT_EQ(MarkdownLinkRecord(root, "https://a.org/p#f").toString(MarkdownLinkRecord::UrlOnly), "https://a.org/p#f");

    // These calls return a changed record and leave intro as it was, so the lines do not depend on
    // each other.
    EXPECT_EQ(intro.withAnchor("usage2").toString(MarkdownLinkRecord::AnchorWithHash), "#usage2");
    EXPECT_EQ(intro.withAnchor({}).toString(MarkdownLinkRecord::AnchorWithHash), "");
    EXPECT_EQ(intro.withExtraText(":64px").getExtraText(), "64px");
    EXPECT_EQ(folder.getChildLink("Intro").getType(), MarkdownLinkRecord::PageFile);
    EXPECT_EQ(intro.withPayload("p").withRoot(root, true).getPayload(), "p");
    // Giving a root to a record has its type worked out again: the link alone would be unresolved,
    // with the folder it is a page.
    EXPECT_EQ(MarkdownLinkRecord(juce::File(), "/manual/intro").withRoot(root, true).getType(), MarkdownLinkRecord::PageFile);
    EXPECT_EQ(MarkdownLinkRecord(juce::File(), "").getType(), MarkdownLinkRecord::Invalid);

    // The anchor form drops round brackets, the md ending and one slash at the end, puts the rest
    // in lower case and turns blanks into hyphens.
    EXPECT_EQ(MarkdownParser::makeLinkAnchor("Scripting API (Engine).md/"), "scripting-api-engine");
    EXPECT_EQ(MarkdownParser::makeLinkAnchor("a/b/"), "a/b");
    EXPECT_EQ(MarkdownParser::makeLinkAnchor("Getting Started (Part 1).md"), "getting-started-part-1");
    EXPECT_EQ(MarkdownLinkRecord::normaliseName("Scripting API (Engine).md/"), "scripting-api-engine");
    EXPECT_EQ(MarkdownLinkRecord::titleCase("getting-started"), "Getting Started");
    // Cleaning a name removes the leading number with its blank, turns the backslash into a slash
    // and takes the brackets out, but leaves upper and lower case alone.
    EXPECT_EQ(sanitizeLinkName("12 a\\b(c)[d]"), "a/bcd");
}

TEST(MarkdownLinkRecord, LinkPathsFollowTheNameAndAnchorRules)
{
    // The url path of a link name is its sanitized name in anchor form, with a leading slash.
    struct Case { const char* name; const char* path; };
    // The third case uses most rules at once: the number in front goes, then brackets and the
    // question mark, then the case, and a slash is added in front. Just one slash is removed from
    // the end, so //a// keeps one. A name with nothing left over becomes the root path.
    const Case cases[] = {
        { "/Manual/Intro", "/manual/intro" },
        { "Manual\\Page One.md", "/manual/page-one" },
        { "12 (Folder)/[Sub]/Page?", "/folder/sub/page" },
        { "  3 Getting Started/", "/getting-started" },
        { ".md/x", "/x" },                  // a removed ".md" uncovers the slash
        { ".m(d)x", "/x" },                 // removed characters join an ".md"
        { "//a//", "//a/" },
        { "0123", "/" },
        { "", "/" },
        { "/\xc3\x84rger:64px", nullptr }, // lower case beyond ASCII follows the C library
        { "a:b,c;d?e", "/abcde" },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8(c.name);
        // The same path made in two steps by the functions it combines, so the combined version
        // cannot drift away from them.
        const auto composed = MarkdownParser::makeLinkAnchor(sanitizeLinkName(name));
        // A null path marks a name whose result depends on the platform. For it just the agreement
        // of the two ways is checked.
        if (c.path != nullptr)
            EXPECT_EQ(MarkdownParser::makeLinkPath(name), juce::String::fromUTF8(c.path)) << c.name;

        EXPECT_EQ(MarkdownLinkRecord::normaliseUrlPath(name), composed.startsWith("/") ? composed : "/" + composed) << c.name;
    }

    // The function makes a path of whatever it gets, a web address included, so callers have to
    // tell web links apart before they use it.
    EXPECT_EQ(MarkdownLinkRecord::normaliseUrlPath("https://a.org/B"), "/https://a.org/B");
}

TEST(MarkdownHeadline, AnchorsUseTheLinkAnchorRule)
{
    MarkdownParser p({});
    p.setText("## What's new? (Linux)\n\n##### Deep");
    auto* h = elementAs<MarkdownParser::Headline>(p, 0);
    // The question mark and the brackets are removed and blanks become hyphens, but the apostrophe
    // stays and is part of the address.
    EXPECT_EQ(h->anchorURL, "#what's-new-linux");
    EXPECT_EQ(h->level, 2);
    // Levels end at 4, so five marks give the same level, and the same small margin, as four.
    EXPECT_EQ(elementAs<MarkdownParser::Headline>(p, 1)->level, 4);
    EXPECT_EQ(elementAs<MarkdownParser::Headline>(p, 1)->getTopMargin(), 5);

    auto style = p.getStyleData();
    style.fontSize = 17.0f;
    p.setStyleData(style);
    p.setText("# 1\n## 2\n### 3\n#### 4");
    const int margins[] = { 30, 25, 20, 5 };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.getElement(i)->getTopMargin(), margins[i]);

    p.setText("## A B C");
    EXPECT_EQ(p.getElement(0)->generateHtml(), "<h2 id=\"a-b-c\"><b>A B C</b>\n</h2>\n");
}

TEST(MarkdownLinkRecord, PathsAlreadyInTheirFormStayAndOthersAreNormalised)
{
    // Link records normalise a path, then the same path without its anchor once more.
    struct Case { const char* name; const char* path; const char* anchor; };
    // The last column gives the anchor form of the name without its first slash. It shows the
    // difference between the rules: a path turns backslashes and removes square brackets, an
    // anchor keeps both. In the last row .m alone is no md ending and must not be cut.
    const Case cases[] = {
        { "/manual/intro", "/manual/intro", "manual/intro" },
        { "/manual/intro/", "/manual/intro", "manual/intro" },
        { "/Manual/intro", "/manual/intro", "manual/intro" },
        { "/manual/intro.md", "/manual/intro", "manual/intro" },
        { "/a b", "/a-b", "a-b" },
        { "/x(1)", "/x1", "x1" },
        { "/a\\b", "/a/b", "a\\b" },
        { "/[a]", "/a", "[a]" },
        { "/", "/", "" },
        { "/\xc3\xa4/b", "/\xc3\xa4/b", "\xc3\xa4/b" },
        { "/a.mx/b", "/a.mx/b", "a.mx/b" },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8(c.name);
        EXPECT_EQ(MarkdownParser::makeLinkPath(name), juce::String::fromUTF8(c.path)) << c.name;
        // Making a path of a path must change nothing, since records normalise the same text more
        // than once.
        EXPECT_EQ(MarkdownParser::makeLinkPath(MarkdownParser::makeLinkPath(name)), juce::String::fromUTF8(c.path)) << c.name;
        EXPECT_EQ(MarkdownParser::makeLinkAnchor(name.substring(1)), juce::String::fromUTF8(c.anchor)) << c.name;
    }

    EXPECT_EQ(MarkdownParser::makeLinkAnchor(""), "");

    // With the anchor cut off, the path still ends in md and a slash, and both have to go.
    const MarkdownLinkRecord page(juce::File(), "/Guide/Part.md/#Usage");
    EXPECT_EQ(page.toString(MarkdownLinkRecord::UrlOnly), "/guide/part");
    EXPECT_EQ(page.toString(MarkdownLinkRecord::AnchorWithHash), "#usage");
}

TEST(MarkdownHtml, TextBeyondAsciiKeepsItsRunsAndLinks)
{
    struct Case { const char* markdown; const char* html; };
    // Styled runs are ranges of characters, while the page is written as bytes. Letters of two and
    // three bytes before, inside and after a run show whether one is mistaken for the other. The
    // table row also mixes an image cell with a link cell.
    const Case cases[] = {
        { "Gr\xc3\xbc\xc3\x9f" "e **fett** und *schr\xc3\xa4g*", "<p>Gr\xc3\xbc\xc3\x9f" "e <b>fett</b>\n und <i>schr\xc3\xa4g</i>\n</p>\n" },
        { "\xc3\x84 [L\xc3\xafnk](/a) \xc3\x9f", "<p>\xc3\x84 <a href=\"a\">L\xc3\xafnk</a>\n \xc3\x9f</p>\n" },
        { "plain `code` & <b>", "<p>plain <code>code</code>\n &amp; &lt;b&gt;</p>\n" },
        { "- \xe2\x82\xac **1**\n- [x](/y)", "<ul><li>\xe2\x82\xac <b>1</b>\n</li>\n<li><a href=\"y\">x</a>\n</li>\n</ul>\n" },
        { "# K\xc3\xb6pfe", "<h1 id=\"k\xc3\xb6pfe\"><b>K\xc3\xb6pfe</b>\n</h1>\n" },
        { "> \xc3\xa4 [a](/b)", "<p class=\"comment\">\xc3\xa4 <a href=\"b\">a</a>\n</p>\n" },
        { "1. [x](/y) z\n2. w", "<ol><li><a href=\"y\">x</a>\n z</li>\n<li>w</li>\n</ol>\n" },
        { "| \xc3\xa4 | b |\n|---|---|\n| ![i](/images/i.png) | [\xc3\xbc](/u) |",
          "<table><thead><td><b>\xc3\xa4 </b>\n</td>\n<td><b>b </b>\n</td>\n</thead>\n"
          "<tr><td><img src=\"images/i.png\"></img>\n</td>\n<td><a href=\"u\">\xc3\xbc</a>\n </td>\n</tr>\n</table>\n" },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p({});
        p.setText(juce::String::fromUTF8(c.markdown));
        // Each text makes one element, so the whole output can be compared in one piece.
        ASSERT_EQ(p.getNumElements(), 1) << c.markdown;
        EXPECT_EQ(p.getElement(0)->generateHtmlWithLinks({}), juce::String::fromUTF8(c.html)) << c.markdown;
    }
}

TEST(MarkdownHtml, APageWrittenIntoOneBufferIsItsElementsInOrder)
{
    // Adds to the common page what it lacks: a code block whose tag begins with an exclamation
    // mark, an image with a size, a button and a paragraph with two links.
    const auto page = juce::String(wholePage) + "\n```!javascript\nvar \xc3\xa4 = 1;\n```\n\n![p](/images/p.png:50%)\n\n$[Go](/x)\n\nSee [a](/a) and [b](/b#c).\n";
    MarkdownParser p({});
    p.setText(juce::String::fromUTF8(page.toRawUTF8()));
    ASSERT_TRUE(p.getParseResult().wasOk()) << p.getParseResult().getErrorMessage();

    // The buffer is not empty at the start, so a writer that cleared it instead of appending would
    // lose the opening tag.
    std::string buffer = "<body>";
    juce::String joined = "<body>";

    for (int i = 0; i < p.getNumElements(); ++i)
    {
        auto* e = p.getElement(i);
        e->appendHtmlWithLinks(buffer, {});
        joined << e->generateHtmlWithLinks({});

        // The element's own text form and what it writes into a buffer agree.
        std::string own;
        // Placeholder numbers must restart with each element, so the form written into a fresh
        // buffer has to equal the text form.
        e->appendHtml(own);
        EXPECT_EQ(Markdown2HtmlConverter::toHtmlString(own), e->generateHtml()) << typeName(e);
    }

    EXPECT_EQ(Markdown2HtmlConverter::toHtmlString(buffer), joined);
    EXPECT_TRUE(joined.contains("<a href=\"a\">a</a>\n and <a href=\"b#c\">b</a>")) << joined;
    EXPECT_TRUE(joined.contains("<pre><code class=\"language-javascript line-numbers\">var \xc3\xa4 = 1;</code></pre>")) << joined;
}

TEST(MarkdownLinkRecord, TextBeyondAsciiIsCutAtItsColonAndHash)
{
    // The parts of a link come in the order path, anchor, extra text, and each column holds one of
    // them without the colon, but with the hash.
    struct Case { const char* link; MarkdownLinkRecord::Type type; const char* url; const char* anchor; const char* extra; };
    // In the fourth case both marks occur: the path ends at the hash, the anchor at the colon, and
    // d is left as extra text. An image is known by its whole ending, whatever its case, so PNG
    // counts and gifx does not.
    const Case cases[] = {
        { "/\xc3\xbc" "ber/Seite.PNG:50%", MarkdownLinkRecord::BitmapImage, "/\xc3\xbc" "ber/seite.png", "", "50%" },
        { "/Gr\xc3\xbc\xc3\x9f" "e/x.svg", MarkdownLinkRecord::SvgImage, "/gr\xc3\xbc\xc3\x9f" "e/x.svg", "", "" },
        { "/Gr\xc3\xbc\xc3\x9f" "e#Teil", MarkdownLinkRecord::UnresolvedPage, "/gr\xc3\xbc\xc3\x9f" "e", "#teil", "" },
        { "/\xc3\xa4/b#c:d", MarkdownLinkRecord::UnresolvedPage, "/\xc3\xa4/b", "#c", "d" },
        { "/a.gif", MarkdownLinkRecord::BitmapImage, "/a.gif", "", "" },
        { "/a.gifx", MarkdownLinkRecord::UnresolvedPage, "/a.gifx", "", "" },
        { "/images/icon_\xc3\xa4:32px", MarkdownLinkRecord::IconImage, "/images/icon_\xc3\xa4", "", "32px" },
    };

    for (const auto& c : cases)
    {
        const MarkdownLinkRecord link(juce::File(), juce::String::fromUTF8(c.link));
        EXPECT_EQ(link.getType(), c.type) << c.link;
        EXPECT_EQ(link.toString(MarkdownLinkRecord::UrlOnly), juce::String::fromUTF8(c.url)) << c.link;
        EXPECT_EQ(link.toString(MarkdownLinkRecord::AnchorWithHash), juce::String::fromUTF8(c.anchor)) << c.link;
        EXPECT_EQ(link.getExtraText(), juce::String::fromUTF8(c.extra)) << c.link;
    }

    // The helpers behind the cuts. A missing colon leaves nothing after it, and the first hash
    // decides, so a second one stays in the anchor.
    EXPECT_EQ(MarkdownLinkRecord::beforeColon(juce::String::fromUTF8("\xc3\xa4:b")), juce::String::fromUTF8("\xc3\xa4"));
    EXPECT_EQ(MarkdownLinkRecord::afterColon("no colon"), "");
    EXPECT_EQ(MarkdownLinkRecord::fromHash(juce::String::fromUTF8("\xc3\xa4#x#y")), "#x#y");
    EXPECT_EQ(MarkdownLinkRecord::beforeHash("#x"), "");
}

TEST(MarkdownParser, HtmlPathsWrittenInPlaceAreTheirTexts)
{
    // The HTML writers append a link's path straight into the page: the same bytes as the text
    // form, escaped the same way.
    const std::pair<const char*, MarkdownLinkRecord::Type> links[] = {
        { "/manual/intro#usage", MarkdownLinkRecord::PageFile },   { "/manual", MarkdownLinkRecord::Directory },
        { "/images/icon_gear:32px", MarkdownLinkRecord::IconImage }, { "/images/p.png", MarkdownLinkRecord::BitmapImage },
        { "#Intro", MarkdownLinkRecord::Anchor },                   { "https://example.org/a?b=1&c=\"d\"", MarkdownLinkRecord::WebLink },
        { "/\xc3\xbc" "ber/page", MarkdownLinkRecord::PageFile },        { "/a&b/<c>\"q\"", MarkdownLinkRecord::PageFile },
        { "", MarkdownLinkRecord::Invalid },                        { "/x#", MarkdownLinkRecord::PageFile },
        { "\xc3\xbc", MarkdownLinkRecord::PageFile },
    };

    for (const auto& [url, type] : links)
    {
        // The type is given and not looked up, so no files are needed and a page, a folder and an
        // icon each get their own path form.
        const MarkdownLinkRecord link(juce::String::fromUTF8(url), type);
        const auto text = link.toString(MarkdownLinkRecord::HtmlPath);

        std::string raw;
        link.appendHtmlPath(raw);
        EXPECT_EQ(raw, text.toStdString()) << url;

        // Starts with a character that would itself be escaped. It has to stay as it is, because
        // only the appended part may be changed.
        std::string escaped = "<";
        Markdown2HtmlConverter::appendEscapedHtmlPath(escaped, link);
        EXPECT_EQ(escaped, "<" + Markdown2HtmlConverter::escapeAttribute(text).toStdString()) << url;
    }
}

TEST(MarkdownParser, CodeBlocksLoseTheWhiteSpaceJuceTrims)
{
    // Whatever stands around the code, the block holds what JUCE's trim leaves of it: plain
    // blanks, tabs and line ends, an empty block, and boundaries that are no plain ASCII.
    const char* inner[] = { "\n  int x;\t\r\n", "\n\n\n", "", "\n\xc2\xa0x\xc2\xa0\n", "\n\x1fx\x1f\n", "\n \xc3\xbc \n",
                            "\n\x0b\x0c a\n\x0b", "\nx" };

    for (const auto* code : inner)
    {
        MarkdownParser p({});
        // The fences are joined directly to the text, so the last sample closes right behind its
        // x. The bytes are put together first and decoded once.
        p.setText(juce::String::fromUTF8(("```" + std::string(code) + "```").c_str()));
        ASSERT_EQ(p.getNumElements(), 1) << code;
        auto* block = dynamic_cast<MarkdownParser::CodeBlock*>(p.getElement(0));
        ASSERT_NE(block, nullptr) << code;
        // JUCE's own trim gives the expected text, so the test does not have to decide which
        // characters count as white space.
        EXPECT_EQ(block->getTextToCopy(), juce::String::fromUTF8(code).trim()) << code;
    }
}
