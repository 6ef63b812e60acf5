#include "code_editor/languages/LanguageManager.h"
#include "DocumentFixture.h"
#include "code_editor/languages/XmlLanguageManager.h"
#include "tests/common/HostileChild.h"

#include <sys/resource.h>

namespace mcl::test
{
namespace
{
struct FoldCase
{
    const char* text;
    const char* ranges;
};

TEST(LanguageManager, TheDefaultScanFoldsBracesAndBlockComments)
{
    const FoldCase cases[] = {
        // comment, block comment, a function with its brace on a line of its own and a nested block
        {"// c\n/*\n * doc\n */\nfunction f(a)\n{\n    if (a)\n    {\n        a = 1;\n    }\n}\n", "(1, 4) (4, 11)[(6, 10)]"},
        {"a\nb\nc\nd\nfunction f() {\n  x;\n  y;\n  z;\n}", "(4, 9)"},
        {"/* one line */\nx;", ""},
        {"// {\n#define X {\nx;", ""},
        {"}\nx;", ""},
        {"f() {\n  /*\n  a\n  */\n}", "(0, 5)[(1, 4)]"},
        {"f() {\nnever closed", "(0, 1)"},
        {"/* not closed {\n}\n", ""},
    };
    for (auto& c : cases)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent(c.text);
        EXPECT_EQ(describe(LanguageManager::createBraceAndCommentRanges(doc)), c.ranges) << c.text;
    }
}

TEST(LanguageManager, LineStatesAndFoldingSurviveARescan)
{
    DocumentRig rig("// c\n/*\n * doc\n */\nfunction f(a)\n{\n    if (a)\n    {\n        a = 1;\n    }\n}\n");
    auto& tree = rig.doc->getFoldableLineRangeHolder();
    tree.setRanges(LanguageManager::createBraceAndCommentRanges(rig.code));
    using S = FoldableLineRange::LineState;
    const S expected[] = {S::outside, S::openStart, S::inside, S::rangeEnd, S::openStart, S::inside, S::openStart};
    for (int row = 0; row < (int) std::size(expected); ++row)
        EXPECT_EQ(tree.getLineState(row), expected[row]) << row;

    tree.toggleFoldState(4);
    for (int row = 5; row <= 10; ++row)
        EXPECT_TRUE(rig.doc->isRowHidden(row)) << row;
    tree.setRanges(LanguageManager::createBraceAndCommentRanges(rig.code));
    EXPECT_TRUE(rig.doc->isRowHidden(7));
    EXPECT_EQ(tree.getLineState(4), S::closedStart);
}

int depthOf(const FoldableLineRange::List& list, FoldableLineRange** deepest)
{
    int depth = 0;
    for (auto* r = list.getFirst().get(); r != nullptr; r = r->children.getFirst().get())
    {
        *deepest = r;
        ++depth;
    }
    return depth;
}

TEST(LanguageManager, NestingStopsAtTheDepthBoundAndTheClosingsStillPair)
{
    // 150 nested blocks, one opening per line and then one closing per line: block i opens on
    // line i and closes on line 299 - i.
    juce::String braces, tags;
    for (int i = 0; i < 150; ++i)
    {
        braces << "f() {\n";
        tags << "<a>\n";
    }
    for (int i = 0; i < 150; ++i)
    {
        braces << "}\n";
        tags << "</a>\n";
    }

    juce::CodeDocument braceDoc, tagDoc;
    braceDoc.replaceAllContent(braces);
    tagDoc.replaceAllContent(tags);
    XmlLanguageManager xml;

    for (const auto& list : { LanguageManager::createBraceAndCommentRanges(braceDoc), xml.createLineRange(tagDoc) })
    {
        FoldableLineRange* deepest = nullptr;
        ASSERT_EQ(depthOf(list, &deepest), FoldableLineRange::maxNestingDepth);
        EXPECT_EQ(list.getFirst()->getLineRange(), juce::Range<int>(0, 300));
        const int last = FoldableLineRange::maxNestingDepth - 1;
        EXPECT_EQ(deepest->getLineRange(), juce::Range<int>(last, 299 - last + 1));
    }
}

/** 0 when hostile texts scan, install and free within the child's limits. */
int scanHostileTexts()
{
    mivo::test::limitHostileChild(size_t(1) << 30, 30);

    // A chain deeper than any scanner builds, freed from its root on a small stack: each level
    // freed in the one before it would need far more.
    {
        const rlimit smallStack { 1 << 20, 1 << 20 };
        if (::setrlimit(RLIMIT_STACK, &smallStack) != 0)
            return 2;

        juce::CodeDocument doc;
        doc.replaceAllContent("x\ny\n");
        FoldableLineRange::Ptr root = new FoldableLineRange(doc, {0, 1});
        auto* tip = root.get();
        for (int i = 0; i < 20000; ++i)
        {
            FoldableLineRange::Ptr child = new FoldableLineRange(doc, {0, 1});
            tip->addChild(child);
            tip = child.get();
        }
    }

    // Endless open brackets and tags (each tag once looked for its closing to the end of the
    // text) and elements nested 40,000 deep.
    const auto nested = juce::String::repeatedString("<r>\n  <e a=\"1\"/>\n  <b>\n  </b>\n", 40000)
                        + juce::String::repeatedString("</r>\n", 40000);
    XmlLanguageManager xml;

    for (const auto& text : { juce::String::repeatedString("{\n", 200000), juce::String::repeatedString("<t>\n", 200000), nested })
    {
        juce::CodeDocument doc;
        doc.replaceAllContent(text);
        FoldableLineRange::Tree tree;
        tree.setRanges(LanguageManager::createBraceAndCommentRanges(doc));
        tree.setRanges(xml.createLineRange(doc));
        tree.setRanges({});
    }

    return 0;
}

TEST(LanguageManagerDeathTest, HostileTextsScanInLinearTimeAndFreeWithoutRecursion)
{
    EXPECT_EXIT(std::_Exit(scanHostileTexts()), ::testing::ExitedWithCode(0), "");
}

/** 0 when a text of 120,000 sibling elements scans, follows an edit, rescans and frees in the child's time. */
int rescanManySiblings()
{
    // Under a second here, many under the thread sanitizer; quadratic work would take hours.
    mivo::test::limitHostileChild(size_t(1) << 30, 60);

    juce::CodeDocument doc;
    doc.replaceAllContent("<r>\n" + juce::String::repeatedString("<e>\n  <f/>\n</e>\n", 120000) + "</r>\n");
    XmlLanguageManager xml;
    FoldableLineRange::Tree tree;
    tree.setRanges(xml.createLineRange(doc));

    if (tree.getAllRanges().size() != 120001 || tree.getRangeWithStartAtLine(4) == nullptr)
        return 1;

    // The installed ranges move with an edit above them; the rescan replaces them all.
    doc.insertText(0, "<!-- a -->\n");

    if (tree.getRangeWithStartAtLine(5) == nullptr || tree.getRangeWithStartAtLine(5)->getLineRange() != juce::Range<int>(5, 8))
        return 2;

    tree.setRanges(xml.createLineRange(doc));
    tree.setRanges({});
    return 0;
}

TEST(LanguageManagerDeathTest, ManyRangesAreReplacedAndFreedInLinearTime)
{
    EXPECT_EXIT(std::_Exit(rescanManySiblings()), ::testing::ExitedWithCode(0), "");
}

TEST(LanguageManager, FoldTitlesDropHashesAndTheLineEnd)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("## Overview\ntext\nfunction f() {\r\n}\n");
    EXPECT_EQ(LanguageManager::getFoldTitle(FoldableLineRange(doc, {0, 1})), "Overview");
    EXPECT_EQ(LanguageManager::getFoldTitle(FoldableLineRange(doc, {2, 3})), "function f() {");
}
} // namespace
} // namespace mcl::test
