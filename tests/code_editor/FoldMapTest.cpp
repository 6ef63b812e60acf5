/*
 * Builds a FoldMap over small source texts and checks its rows: their names and types, how they
 * nest and stack, how the displayed lines shade them, and how the caret and arrow keys relate to
 * them. FoldMapRig scans its text for braces and comments, hands the ranges to the document's fold
 * holder and then rebuilds the map. The tests then change the document or the rows and read the
 * result from the row items. Item pointers taken once are read again after caret moves and key
 * presses, so these must not rebuild the rows.
 */
#include "code_editor/languages/LanguageManager.h"
#include "code_editor/maps/FoldMap.h"
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
TEST(FoldMap, RowNamesDropTheirLeadingKeywords)
{
    // Type 1 is a class or struct, 2 a namespace, 3 an enum and 4 another named row; 0 is text
    // that gives no row, and its null name skips the text check. Keywords are stripped in a fixed
    // order: "static inline void reset()" loses all three, while "inline static void f()" loses
    // just inline. Leading spaces prevent a match, so the indented class stays whole and gets type
    // 4.
    const struct
    {
        const char* line;
        const char* name;
        int type;
    } cases[] = {
        {"class Voice : public Base", "Voice : public Base", 1},
        {"static inline void reset()", "reset()", 4},
        {"template <typename T> struct Pair", "Pair", 1},
        {"namespace dsp", "dsp", 2},
        {"    class Inner", "    class Inner", 4},
        {"inline static void f()", "static void f()", 4},
        {"enum Mode", "Mode", 3},
        {"static int counter", "counter", 4},
        {"template <int N", "", 4},
        {"forward(x)", nullptr, 0},
        {"  if (x)", nullptr, 0},
        {"iffy()", nullptr, 0},
        {"/* doc", nullptr, 0},
        {"```js", nullptr, 0},
        {"---", nullptr, 0},
    };
    for (auto& c : cases)
    {
        juce::String text(c.line);
        // getItemType() also shortens the string it is given, so it has to run before the name is
        // compared.
        EXPECT_EQ(FoldMap::Item::getItemType(text), c.type) << c.line;
        if (c.name != nullptr)
            EXPECT_EQ(text, juce::String(c.name)) << c.line;
    }
}

struct FoldMapRig : public DocumentRig
{
    // The base class is built first, so doc exists when map is bound to it. The ranges must be in
    // the holder before rebuild() turns them into rows.
    explicit FoldMapRig(const juce::String& text) : DocumentRig(text), map(*doc)
    {
        map.setSize(300, 400);
        doc->getFoldableLineRangeHolder().setRanges(LanguageManager::createBraceAndCommentRanges(code));
        map.rebuild();
    }

    FoldMap map;
};

// Counted from 0, Voice covers rows 0 to 13, start() 2 to 5, stop() 7 to 12 and dsp 14 to 17. The
// for loop on row 9 opens a range as well, but its text has type 0, which leaves four rows in the
// map.
const char* classSource = "class Voice\n{\n    void start()\n    {\n        x = 1;\n    }\n\n    void stop()\n    {\n        for (;;)\n        {\n        }\n    }\n};\nnamespace dsp\n{\n    int y;\n}\n";

TEST(FoldMap, RowsFollowTheFoldTreeAndDiscardedRangesTakeTheirSubTree)
{
    FoldMapRig rig(classSource);
    const auto list = rig.map.getFlatList();
    juce::StringArray names;
    // the keywords are only stripped at the very start, so indented rows keep their text
    for (auto* i : list)
        names.add(i->text + ":" + juce::String(i->type) + ":" + juce::String(i->getDepth()));
    EXPECT_EQ(names.joinIntoString("|"), juce::String("Voice:1:0|    void start():4:1|    void stop():4:1|dsp:2:0"));

    auto* voice = rig.map.getItems()[0];
    // An open item's height includes its sub-rows: Voice, start() and stop() make three, and dsp
    // is stacked directly below them.
    EXPECT_EQ(voice->getHeight(), 3 * FoldMap::rowHeight);
    EXPECT_EQ(rig.map.getItems()[1]->getY(), 3 * FoldMap::rowHeight);

    // a click folds the sub-rows and restacks the top level
    voice->toggleFold();
    EXPECT_TRUE(voice->folded);
    EXPECT_EQ(voice->getHeight(), FoldMap::rowHeight);
    EXPECT_EQ(rig.map.getItems()[1]->getY(), FoldMap::rowHeight);

    const int expected = juce::jmax(voice->width, rig.map.getItems()[1]->width) + 35 + 10;
    EXPECT_EQ(rig.map.getBestWidth(), expected);
}

TEST(FoldMap, AnEmptyMapConsumesNoKeysAndIsTenPixelsWide)
{
    FoldMapRig rig("x = 1;\ny = 2;");
    EXPECT_TRUE(rig.map.getItems().isEmpty());
    EXPECT_EQ(rig.map.getBestWidth(), 10);
    EXPECT_FALSE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_FALSE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
}

TEST(FoldMap, RowsAreShadedByHowMuchOfThemTheEditorShows)
{
    juce::CodeDocument code;
    juce::String text;
    for (int i = 0; i < 120; ++i)
        text << "line " << i << "\n";
    code.replaceAllContent(text);
    TextDocument doc(code);
    FoldMap map(doc);
    map.setSize(200, 300);
    FoldableLineRange::List roots;
    // The second number is the last row, included. (10, 29) therefore covers the half-open 10 to
    // 30, exactly the displayed range set below, while (25, 40) runs past its end.
    for (auto r : {juce::Range<int>(12, 20), juce::Range<int>(25, 40), juce::Range<int>(0, 100), juce::Range<int>(10, 29)})
        roots.add(new FoldableLineRange(code, r));
    doc.getFoldableLineRangeHolder().setRanges(roots);
    map.rebuild();
    doc.setDisplayedLineRange({10, 30});

    std::map<int, std::pair<bool, bool>> states;
    for (auto* i : map.getFlatList())
        states[i->getLines().getStart()] = {i->partlyVisible, i->fullyVisible};
    // (12, 20): twice shaded; (25, 40): once; (0, 100) and the exact 10 to 29: not at all
    EXPECT_EQ(states[12], std::make_pair(true, true));
    EXPECT_EQ(states[25], std::make_pair(true, false));
    EXPECT_EQ(states[0], std::make_pair(false, false));
    EXPECT_EQ(states[10], std::make_pair(false, true));
}

TEST(FoldMap, TheCaretMarksItsRowsAndArrowKeysStepFromRowToRow)
{
    FoldMapRig rig(classSource);
    rig.doc->setSelections({Selection({2, 4})}, false);
    auto list = rig.map.getFlatList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(list[0]->containsCaret);
    EXPECT_TRUE(list[1]->containsCaret);
    EXPECT_FALSE(list[2]->containsCaret);

    EXPECT_TRUE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(list[2]->selected);
    // head.x is the row, so the caret went from row 2 to the first line of stop().
    EXPECT_EQ(rig.doc->getSelection(0).head.x, 7);
    EXPECT_TRUE(list[2]->containsCaret);
    EXPECT_FALSE(list[1]->containsCaret);

    EXPECT_TRUE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(rig.doc->getSelection(0).head.x, 2);

    // modifiers and other keys are not the map's
    EXPECT_FALSE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));

    // below the last row nothing is left to step to
    rig.doc->setSelections({Selection({16, 2})}, false);
    EXPECT_FALSE(rig.map.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
}

TEST(FoldMap, ANarrowRowOffersItsFullNameAsTooltip)
{
    FoldMapRig rig("class AVeryLongClassNameThatDoesNotFit\n{\n    x;\n}\n");
    auto* item = rig.map.getItems()[0];
    ASSERT_NE(item, nullptr);
    item->setSize(300, item->getHeight());
    EXPECT_TRUE(item->getTooltip().id.isNull());

    item->setSize(60, item->getHeight());
    const auto d = item->getTooltip();
    EXPECT_EQ(d.text, juce::String("AVeryLongClassNameThatDoesNotFit"));
    EXPECT_EQ(d.relativePosition.y, 24.0f);
    // Starting at 60 minus its own width, the text ends level with the row's right edge.
    EXPECT_FLOAT_EQ(d.relativePosition.x, 60.0f - juce::Font(14.0f).getStringWidthFloat(d.text));
}
} // namespace
} // namespace mcl::test
