/*
 * Runs the search box against a real document and checks what it leaves there: the ranges in
 * searchResults, the status text and the selections. SearchRig builds the document and puts the
 * box on top; a test then sets the option toggles, calls search and reads the hits back as one
 * string. The tests for gotoMatch and selectAllOccurrences search first, because those steps work
 * on the hits of the last search. Table cases build a new rig each, so no toggle or hit carries
 * over.
 */
#include "code_editor/gutter_search/SearchBoxComponent.h"
#include "DocumentFixture.h"
#include "common/TestHelpers.h"

namespace mcl::test
{
namespace
{
// The base part is constructed first and destroyed last, so the box, which is given *doc, is gone
// before the document goes.
struct SearchRig : DocumentRig
{
    explicit SearchRig(const juce::String& text) : DocumentRig(text), box(std::make_unique<SearchBoxComponent>(*doc, 1.0f)) {}

    std::string hits() const
    {
        std::string s;
        for (auto& h : doc->searchResults)
            s += (s.empty() ? "" : " ") + str(h);
        return s;
    }

    // Held by pointer so that a test can destroy the box while the document lives on.
    std::unique_ptr<SearchBoxComponent> box;
};

struct SearchCase
{
    const char* text;
    const char* search;
    bool matchCase, regex, whole;
    const char* hits;
};

TEST(SearchBox, FindsHitsForEveryOption)
{
    // Plain hits may overlap: "aa" in "aaa" is found at columns 0 and 1. Regex hits do not: "22"
    // gives one hit from 4 to 6. For whole words an underscore counts as a boundary, so "_ab"
    // matches while "abc" does not.
    const SearchCase cases[] = {
        {"aaa", "aa", true, false, false, "(0, 0)-(0, 2) (0, 1)-(0, 3)"},
        {"aaa", "", true, false, false, ""},
        {"ab cd\nx ab.\n_ab\nabc", "ab", true, false, true, "(0, 0)-(0, 2) (1, 2)-(1, 4) (2, 1)-(2, 3)"},
        {"ABC aBc abc", "abc", false, false, false, "(0, 0)-(0, 3) (0, 4)-(0, 7) (0, 8)-(0, 11)"},
        {"ABC aBc abc", "abc", true, false, false, "(0, 8)-(0, 11)"},
        {"ab\r\nab\r\n", "b", true, false, false, "(0, 1)-(0, 2) (1, 1)-(1, 2)"},
        {"x1 y22\nz333", "[0-9]+", true, true, false, "(0, 1)-(0, 2) (0, 4)-(0, 6) (1, 1)-(1, 4)"},
        // The regex toggle ignores the case and whole-word options.
        {"abc ABC", "abc", false, true, true, "(0, 0)-(0, 3)"},
        {"one\ntwo", "e\nt", true, true, false, "(0, 2)-(1, 1)"},
        // Columns count characters, not bytes; a lone "\r" breaks the row like "\n" and "\r\n".
        {"\xc3\x84" "ab \xc3\xa4" "ab", "ab", true, false, false, "(0, 1)-(0, 3) (0, 5)-(0, 7)"},
        {"\xc3\x84" "ab x\xc3\xa4" "ab", "ab", true, false, true, ""},
        {"\xc3\x84" "ab \xc3\xa4" "AB", "ab", false, false, false, "(0, 1)-(0, 3) (0, 5)-(0, 7)"},
        {"x\rab\r\nab\nab", "ab", true, false, false, "(1, 0)-(1, 2) (2, 0)-(2, 2) (3, 0)-(3, 2)"},
        {"x\rab\r\nab\nab", "AB", false, false, false, "(1, 0)-(1, 2) (2, 0)-(2, 2) (3, 0)-(3, 2)"},
        {"\xc3\xa4" "x\rab\r\n\xc3\xa4" "b", "\xc3\xa4" "?b", true, true, false, "(1, 1)-(1, 2) (2, 0)-(2, 2)"},
        {"a\nb", "a\nb", true, false, false, "(0, 0)-(1, 1)"},
    };
    for (auto& c : cases)
    {
        SearchRig rig(juce::String::fromUTF8(c.text));
        rig.box->caseButton.setToggleStateAndUpdateIcon(c.matchCase);
        rig.box->regexButton.setToggleStateAndUpdateIcon(c.regex);
        rig.box->wholeButton.setToggleStateAndUpdateIcon(c.whole);
        rig.box->search(juce::String::fromUTF8(c.search));
        EXPECT_EQ(rig.hits(), c.hits) << c.text << " / " << c.search;
        EXPECT_EQ(rig.box->getStatusText(), juce::String(rig.doc->searchResults.size()) + " matches");
    }
}

TEST(SearchBox, StartsCaseSensitiveAndCountsInItsLabel)
{
    SearchRig rig("aaa");
    EXPECT_TRUE(rig.box->caseButton.getToggleState());
    // The search may run later than the text change, so the label is polled; the EXPECT after the
    // wait decides.
    rig.box->searchField.setText("aa", true);
    mivo::test::pumpUntil([&rig] { return rig.box->getStatusText() == "2 matches"; }, 2000);
    EXPECT_EQ(rig.box->getStatusText(), "2 matches");
    rig.box->searchField.setText("", true);
    mivo::test::pumpUntil([&rig] { return rig.box->getStatusText() == "0 matches"; }, 2000);
    EXPECT_EQ(rig.box->getStatusText(), "0 matches");
}

TEST(SearchBox, ARunawayOrMalformedPatternIsReportedNotRun)
{
    // 210000 characters, which (.|\n)* could take in one match with a repetition per character.
    // The last search shows that the length alone is not refused and that the box recovers from a
    // bad pattern.
    SearchRig rig(juce::String::repeatedString("ab\n", 70000));
    rig.box->regexButton.setToggleStateAndUpdateIcon(true);
    rig.box->search("(.|\\n)*");
    EXPECT_EQ(rig.box->getStatusText(), SearchBoxComponent::badPatternMessage);
    EXPECT_TRUE(rig.doc->searchResults.isEmpty());
    rig.box->search("([a");
    EXPECT_EQ(rig.box->getStatusText(), SearchBoxComponent::badPatternMessage);
    rig.box->search("b\\n");
    EXPECT_EQ(rig.box->getStatusText(), "70000 matches");
}

struct GotoCase
{
    // x is the row and y the column.
    juce::Point<int> caret;
    bool backwards;
    const char* expected;
};

TEST(SearchBox, NextAndPreviousWrapAround)
{
    // The hits start at (0, 2) and (1, 0). Going forward skips a hit that starts at the caret, so
    // (0, 2) leads to row 1; going backwards from inside a hit, as at (0, 3), selects that same
    // hit.
    const GotoCase cases[] = {
        {{0, 0}, false, "(0, 2)-(0, 4)"},
        {{2, 0}, false, "(0, 2)-(0, 4)"},
        {{0, 2}, false, "(1, 0)-(1, 2)"},
        {{0, 0}, true, "(1, 0)-(1, 2)"},
        {{1, 1}, true, "(1, 0)-(1, 2)"},
        {{0, 3}, true, "(0, 2)-(0, 4)"},
    };
    for (auto& c : cases)
    {
        SearchRig rig("a ab\nab\nc");
        rig.box->search("ab");
        rig.doc->setSelections({Selection(c.caret)}, false);
        rig.box->gotoMatch(c.backwards);
        ASSERT_EQ(rig.doc->getNumSelections(), 1);
        EXPECT_EQ(str(rig.doc->getSelection(0)), c.expected) << str(c.caret) << c.backwards;
    }
    // Without hits the caret does not stay at (0, 2) but ends at the start of the document.
    SearchRig none("abc");
    none.box->search("zz");
    none.doc->setSelections({Selection({0, 2})}, false);
    none.box->gotoMatch(false);
    EXPECT_EQ(str(none.doc->getSelection(0)), "(0, 0)-(0, 0)");
}

TEST(SearchBox, SelectAllLeavesOneSelectionPerHitAndIsUndoable)
{
    SearchRig rig("ab x ab\nab");
    rig.doc->setSelections({Selection({0, 3})}, false);
    rig.box->search("ab");
    // The old caret at (0, 3) is replaced, not kept as a fourth selection, and the hits are
    // cleared.
    rig.box->selectAllOccurrences();
    ASSERT_EQ(rig.doc->getNumSelections(), 3);
    EXPECT_EQ(str(rig.doc->getSelection(2)), "(1, 0)-(1, 2)");
    EXPECT_EQ(rig.box->getStatusText(), "0 matches");
    rig.doc->selectionUndoManager->undo();
    EXPECT_EQ(rig.doc->getNumSelections(), 1);
}

TEST(SearchBox, TellsListenersAndClearsTheHitsWhenItGoes)
{
    struct Listener : SearchBoxComponent::Listener
    {
        void searchItemsChanged() override { ++changes; }
        int changes = 0;
    };
    SearchRig rig("ab ab");
    Listener l;
    rig.box->addSearchListener(&l);
    rig.box->addSearchListener(&l);
    rig.box->search("ab");
    EXPECT_EQ(l.changes, 1);
    EXPECT_EQ(rig.doc->searchResults.size(), 2);
    // Destroying the box notifies once more. It happens here, while l still exists: l is declared
    // after rig and would otherwise be destroyed before it.
    rig.box = nullptr;
    EXPECT_TRUE(rig.doc->searchResults.isEmpty());
    EXPECT_EQ(l.changes, 2);
}

TEST(SearchBox, IsTheIconFactoryOfItsButtons)
{
    SearchRig rig("");
    for (auto* id : {"next", "prev", "selectAll", "close", "case", "regex", "whole"})
    {
        EXPECT_FALSE(rig.box->createPath(id).isEmpty()) << id;
        EXPECT_TRUE(rig.box->getIdList().contains(id)) << id;
    }
    EXPECT_TRUE(rig.box->createPath("other").isEmpty());
    // Together with the loop this shows that the list holds no further ids.
    EXPECT_EQ(rig.box->getIdList().size(), 7);
    EXPECT_EQ(rig.box->selectAllButton.getTooltip(), "Select all occurrences");
}
} // namespace
} // namespace mcl::test
