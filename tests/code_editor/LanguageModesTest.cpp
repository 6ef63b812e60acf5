#include "code_editor/languages/MarkdownLanguageManager.h"
#include "code_editor/languages/XmlLanguageManager.h"
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
struct RangeCase
{
    const char* text;
    const char* ranges;
};

std::string rangesOf(LanguageManager& m, const char* text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    return describe(m.createLineRange(doc));
}

TEST(XmlLanguageManager, FoldsElementsFromOpeningToClosingTag)
{
    const RangeCase cases[] = {
        // nested tags pair by line
        {"<a>\n  <b>\n    x\n  </b>\n</a>", "(0, 5)[(1, 4)]"},
        // a processing instruction in front changes nothing
        {"<?xml version=\"1.0\"?>\n<a>\n  <b>\n    x\n  </b>\n</a>", "(1, 6)[(2, 5)]"},
        // equal names close in the right order
        {"<a>\n<a>\nx\n</a>\n</a>", "(0, 5)[(1, 4)]"},
        // a multi-line self-closing element inside an open element folds up to the line before the next tag
        {"<r>\nx\nx\n<e a=\"1\"\n b=\"2\"\n c=\"3\"/>\n<f/>\n</r>", "(0, 8)[(3, 6)]"},
        // the same at the top level yields nothing
        {"<e a=\"1\"\n b=\"2\"\n c=\"3\"/>\n<f/>", ""},
        // a "/" inside a quoted value does not close the tag
        {"<a href=\"x/y\">\nx\n</a>", "(0, 3)"},
        // an opening tag that never closes leaves the enclosing element current
        {"<a>\n<open>\n<b>\nx\n</b>\n</a>", "(0, 6)[(2, 5)]"},
        // names keep their letters and digits only
        {"<my-tag>\nx\n</my-tag>", "(0, 3)"},
        {"", ""},
    };
    for (auto& c : cases)
    {
        XmlLanguageManager m;
        EXPECT_EQ(rangesOf(m, c.text), c.ranges) << c.text;
    }
}

TEST(XmlLanguageManager, FoldTitlesNameTheElementAndItsIdentifyingAttribute)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<Entry name=\"Main\">", "<Entry (Main)>"},
        {"<Entry>", "<Entry>"},
        {"  <Processor ID=\"Sampler1\" Type=\"x\">", "<Processor (Sampler1)>"},
        {"<Sample file=\"a.wav\" FileName=\"b.wav\"/>", "<Sample (b.wav)>"},
        {"<Node id=\"n\" name=\"m\">", "<Node (n)>"},
        // not an element: the text keeps the closing rewrite
        {"plain > text", "plain /> text"},
        // text after the first element does not matter
        {"<Entry name=\"Main\"> trailing <", "<Entry (Main)>"},
    };
    for (auto& c : cases)
    {
        XmlLanguageManager m;
        juce::String t(c.first);
        m.processFoldTitle(t);
        EXPECT_EQ(t, juce::String(c.second)) << c.first;
    }
}

TEST(XmlLanguageManager, AFoldTitleLineThatBreaksTheXmlParserStaysAsItIs)
{
    // Elements nested far deeper than any file holds, and a processing instruction inside an
    // element: the unchecked parser overflows its stack on the first and never returns on the second.
    // Made at once: appended tag by tag, a string copies itself each time (quadratic).
    const auto deep = juce::String::repeatedString("<a>", 200000) + "<x/>";

    for (const auto& line : {deep, juce::String("<r><a><?b?>c</a><x/>")})
    {
        XmlLanguageManager m;
        auto t = line;
        m.processFoldTitle(t);
        EXPECT_EQ(t, line);
    }
}

TEST(MarkdownLanguageManager, FoldsSectionsByHeadingLevelAndFencesAsSingleRanges)
{
    const RangeCase cases[] = {
        {"# A\nx\n## B\nx\n## C\nx", "(0, 6)[(2, 4) (4, 6)]"},
        // front matter at the top
        {"---\ntitle: x\n---\ntext", "(0, 3)"},
        // two level-2 headings in a row give a one-line range
        {"## A\n## B\nx", "(0, 1) (1, 3)"},
        // a fence inside a section belongs to it, and headings inside the fence are no headings
        {"# A\n## B\nx\n```\n# not\n```\ny", "(0, 7)[(1, 7)[(3, 6)]]"},
        // level 4 and deeper neither folds nor ends a section
        {"## A\n#### deep\nx\n## B\nx", "(0, 3) (3, 5)"},
        // an indented "#" line is no heading
        {"# A\n  # no\nx", "(0, 3)"},
        // an opening fence without a closing one yields no range
        {"# A\n```\n# hidden\nx", "(0, 4)"},
        // a single-dash line does not hide the heading on the next line
        {"-\n# A\nx", "(1, 3)"},
        {"", ""},
    };
    for (auto& c : cases)
    {
        MarkdownLanguageManager m;
        EXPECT_EQ(rangesOf(m, c.text), c.ranges) << c.text;
    }
}

TEST(MarkdownLanguageManager, CodeLinesInsideAFenceStartingWithTwoHashesKeepTheFenceOpen)
{
    MarkdownLanguageManager m;
    EXPECT_EQ(rangesOf(m, "```\n## comment\nx\n```\ny"), "(0, 4)");
}
} // namespace
} // namespace mcl::test
