/*
 * Exercises the completion list through its public methods: row count, scrolling, keys, filtering,
 * help and parameter placeholders. The list tests first fill a token collection from a provider
 * with known entries and wait for its background thread, so that the list starts from a settled
 * set of tokens. Insertion and closing are observed through closeFunction. The bold text test
 * needs only a single item, and the placeholder test works on a document instead of a collection.
 */
#include "code_editor/autocomplete/Autocomplete.h"
#include "DocumentFixture.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
struct Source : TokenCollection::Provider
{
    explicit Source(int n) : count(n) {}
    void addTokens(TokenCollection::List& list) override
    {
        for (int i = 0; i < count; ++i)
            list.add(new TokenCollection::Token("value" + juce::String(i)));
    }
    int count;
};

struct ListRig
{
    explicit ListRig(int n)
    {
        collection.addTokenProvider(new Source(n));
        collection.setEnabled(true);
        // Both conditions are needed: the expected count could be reached while the thread is
        // still running.
        mivo::test::pumpUntil([this, n] { return collection.getTokens().size() == n && !collection.isThreadRunning(); }, 5000);
    }
    TokenCollection collection;
};

TEST(Autocomplete, ShowsAtMostSevenRowsWithAScrollBarBeyond)
{
    // Seven entries are the most that fit without a scroll bar, and eight are the first to need
    // one.
    for (int n : {7, 8})
    {
        ListRig rig(n);
        Autocomplete list(rig.collection, "val", {}, 0);
        EXPECT_EQ(list.getNumItems(), n);
        EXPECT_EQ(list.getNumDisplayedRows(), 7) << n;
        EXPECT_EQ(list.getHeight(), 7 * list.getRowHeight());
        EXPECT_EQ(list.isScrollBarShown(), n == 8);
        if (n == 8)
            EXPECT_EQ(list.getScrollBar().getWidth(), 10);
    }
}

TEST(Autocomplete, TheSelectionAndTheWheelKeepTheShownRangeInside)
{
    ListRig rig(10);
    Autocomplete list(rig.collection, "val", {}, 0);
    // A step of 100 runs past the end and is clamped to index 9. The seven rows ending there are 3
    // to 9, written as the half-open range 3 to 10.
    list.selectNextItem(true, 100);
    EXPECT_EQ(list.getSelectedIndex(), 9);
    EXPECT_EQ(list.getDisplayedRange(), juce::Range<int>(3, 10));
    list.selectNextItem(false, 100);
    EXPECT_EQ(list.getDisplayedRange(), juce::Range<int>(0, 7));
    juce::MouseWheelDetails wheel {};
    // The large negative delta scrolls far beyond the end, yet the range stops at the last full
    // window of seven rows.
    wheel.deltaY = -10.0f;
    list.mouseWheelMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &list, &list, juce::Time(), {}, juce::Time(), 1, false),
                        wheel);
    EXPECT_EQ(list.getDisplayedRange(), juce::Range<int>(3, 10));
    // Row 3 is now the first one shown, so it sits at the top edge.
    EXPECT_EQ(list.getItem(3)->getY(), 0);
}

TEST(Autocomplete, KeysMoveTheSelectionAndCloseTheList)
{
    ListRig rig(10);
    Autocomplete list(rig.collection, "val", {}, 0);
    // The dash marks "not called yet", so that the empty text passed on escape can be told apart
    // from no call at all.
    juce::String inserted = "-";
    bool asyncClose = false;
    list.closeFunction = [&](bool async, const juce::String& text, juce::Array<juce::Range<int>>) {
        asyncClose = async;
        inserted = text;
    };
    EXPECT_TRUE(list.keyPressed(juce::KeyPress(juce::KeyPress::downKey), nullptr));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    // Page down moves seven rows, from 1 to 8, but still returns false: the selection changes
    // although the key is reported as not consumed.
    EXPECT_FALSE(list.keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey), nullptr));
    EXPECT_EQ(list.getSelectedIndex(), 8);
    EXPECT_TRUE(list.keyPressed(juce::KeyPress(juce::KeyPress::returnKey), nullptr));
    EXPECT_EQ(inserted, list.getCurrentText());
    EXPECT_TRUE(asyncClose);
    inserted = "-";
    EXPECT_TRUE(list.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), nullptr));
    EXPECT_EQ(inserted, "");
    // Keys that return false stay available to other key handlers, so the caret can move and
    // typing can continue while the list is open.
    EXPECT_FALSE(list.keyPressed(juce::KeyPress(juce::KeyPress::rightKey), nullptr));
    EXPECT_FALSE(list.keyPressed(juce::KeyPress('a', juce::ModifierKeys(), 'a'), nullptr));
}

TEST(Autocomplete, KeepsTheSelectedEntryAndClosesOnTheOnlyExactMatch)
{
    ListRig rig(12);
    Autocomplete list(rig.collection, "val", {}, 0);
    // value0, value1, value10, value11, value2...: the fourth is value11, which still matches
    // "value1" but sorts elsewhere in the new list.
    list.selectNextItem(true, 3);
    ASSERT_EQ(list.getCurrentText(), "value11");
    list.setInput("value1", {}, 0);
    // value1, value10 and value11 match. The selection follows the entry's text, not its old index
    // 3, which no longer exists among three items.
    EXPECT_EQ(list.getNumItems(), 3);
    EXPECT_EQ(list.getCurrentText(), "value11");

    bool closed = false;
    list.closeFunction = [&closed](bool, const juce::String&, juce::Array<juce::Range<int>>) { closed = true; };
    // Among value0 to value11 only value5 matches, and it equals the input, so the list takes no
    // width and asks to be closed.
    list.setInput("value5", {}, 0);
    EXPECT_TRUE(list.isSingleMatch());
    EXPECT_EQ(list.getWidth(), 0);
    // Messages are pumped here because the close need not arrive before setInput returns.
    mivo::test::pumpUntil([&closed] { return closed; }, 2000);
    EXPECT_TRUE(closed);
}

TEST(Autocomplete, RowsShowTheMatchInBoldWhateverItsCase)
{
    Autocomplete::Item item(new TokenCollection::Token("getValue"), "VAL");
    // The match splits the text into "get", "Val" and "ue", hence three attributes with the middle
    // one covering 3 to 6.
    const auto text = item.createDisplayText();
    ASSERT_EQ(text.getNumAttributes(), 3);
    EXPECT_EQ(text.getText(), "getValue");
    EXPECT_EQ(text.getAttribute(1).range, juce::Range<int>(3, 6));
    EXPECT_TRUE(text.getAttribute(1).font.isBold());
    EXPECT_FALSE(text.getAttribute(0).font.isBold());
}
// Supplies one entry for each help case: a short text, no text, and a text long enough to reach
// the popup's height limit.
struct Described : TokenCollection::Provider
{
    void addTokens(TokenCollection::List& list) override
    {
        const juce::String descriptions[] = {"Short help.", "", juce::String::repeatedString("A long paragraph of help text. ", 120)};
        for (int i = 0; i < 3; ++i)
        {
            auto* t = new TokenCollection::Token("entry" + juce::String(i));
            t->markdownDescription = descriptions[i];
            list.add(t);
        }
    }
};

TEST(Autocomplete, HelpAppearsAfterAKeyInTheListAndKeepsItsBounds)
{
    TokenCollection collection;
    collection.addTokenProvider(new Described());
    collection.setEnabled(true);
    mivo::test::pumpUntil([&collection] { return collection.getTokens().size() == 3 && !collection.isThreadRunning(); }, 5000);
    juce::Component host;
    host.setSize(800, 800);
    Autocomplete list(collection, "ent", {}, 0);
    host.addAndMakeVisible(list);
    list.setTopLeftPosition(40, 50);
    // A selection change alone opens no help as long as the list has received no key.
    list.selectionChanged();
    EXPECT_EQ(list.getHelpPopup(), nullptr);

    // A key the list lets through still allows the help.
    EXPECT_FALSE(list.keyPressed(juce::KeyPress('x', {}, 'x'), nullptr));
    list.selectionChanged();
    auto* help = list.getHelpPopup();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getParentComponent(), &host);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->getPosition(), juce::Point<int>(40, 50 + list.getHeight()));
    EXPECT_EQ(help->getWidth(), 300);
    EXPECT_GT(help->getHeight(), 20);
    EXPECT_LT(help->getHeight(), 100);

    // entry1 has an empty description, so the popup is hidden but kept. The same pointer is used
    // again when entry2 brings it back.
    list.keyPressed(juce::KeyPress(juce::KeyPress::downKey), nullptr);
    EXPECT_FALSE(help->isVisible());
    list.keyPressed(juce::KeyPress(juce::KeyPress::downKey), nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->getHeight(), 250);
    // The display is inset by 10 on each side: 300 - 20 leaves 280 and 250 - 20 leaves 230.
    EXPECT_EQ(help->getDisplay().getBounds(), juce::Rectangle<int>(10, 10, 280, 230));

    // No rows: the help goes.
    list.setInput("zzz", {}, 0);
    // Unlike the empty description, which only hides the popup, an empty list drops it, so the
    // earlier pointer must not be used from here on.
    EXPECT_EQ(list.getHelpPopup(), nullptr);
}

TEST(Autocomplete, ParameterPlaceholdersFollowTheTextAndDrawTheCurrentOneOutlined)
{
    DocumentRig rig("f(alpha, beta)");
    // Character offsets with an exclusive end: 2 to 7 covers "alpha" and 9 to 13 covers "beta".
    Autocomplete::ParameterSelection::Ptr a = new Autocomplete::ParameterSelection(*rig.doc, 2, 7);
    Autocomplete::ParameterSelection::Ptr b = new Autocomplete::ParameterSelection(*rig.doc, 9, 13);
    EXPECT_EQ(a->text, "alpha");
    EXPECT_EQ(b->text, "beta");
    rig.code.insertText(0, "x = ");
    // The four inserted characters shift columns 2 to 7 on to 6 to 11.
    EXPECT_EQ(str(a->getSelection()), str(Selection(0, 6, 0, 11)));
    rig.code.insertText(0, "\n");
    // The new line moves the text to row 1 and leaves its columns alone, so "beta" has only the
    // earlier shift of four: 9 to 13 becomes 13 to 17.
    EXPECT_EQ(str(b->getSelection()), str(Selection(1, 13, 1, 17)));

    a->rebuildPath(*rig.doc, juce::AffineTransform::scale(2.0f));
    const auto box = rig.doc->getSelectionRegion(a->getSelection()).getBounds().transformedBy(juce::AffineTransform::scale(2.0f));
    EXPECT_NEAR(a->outline.getBounds().getX(), box.getX(), 2.0f);
    EXPECT_NEAR(a->outline.getBounds().getRight(), box.getRight(), 2.0f);

    // Only the current placeholder gets the stronger outline.
    const auto paint = [&](Autocomplete::ParameterSelection::Ptr current) {
        // The image starts fully transparent, so the alpha at the middle of the outline's top edge
        // measures how strongly the outline was drawn.
        juce::Image image(juce::Image::ARGB, 400, 100, true);
        juce::Graphics g(image);
        a->draw(g, current);
        const auto b2 = a->outline.getBounds();
        return image.getPixelAt((int) b2.getCentreX(), (int) b2.getY());
    };
    EXPECT_GT(paint(a).getAlpha(), paint(b).getAlpha());
}
} // namespace
} // namespace mcl::test
