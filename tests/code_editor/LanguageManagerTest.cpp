#include "code_editor/languages/LanguageManager.h"
#include "DocumentFixture.h"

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

TEST(LanguageManager, FoldTitlesDropHashesAndTheLineEnd)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("## Overview\ntext\nfunction f() {\r\n}\n");
    EXPECT_EQ(LanguageManager::getFoldTitle(FoldableLineRange(doc, {0, 1})), "Overview");
    EXPECT_EQ(LanguageManager::getFoldTitle(FoldableLineRange(doc, {2, 3})), "function f() {");
}
} // namespace
} // namespace mcl::test
