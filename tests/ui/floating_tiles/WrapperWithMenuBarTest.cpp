/*
 * Drives a menu bar wrapper through a small subclass and checks its bookmark box, bar layout,
 * rebuilds and state polling. TestWrapper fills the bar with the same three items on each rebuild,
 * and the tests address them by index: button 0, spacer 1, bookmark box 2. Bookmarks live in a
 * ValueTree that wrapper and test share, so a change made by either side shows up in the box.
 * Rebuilds after a content swap and timer polls need a running message loop, so those tests pump
 * messages.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/WrapperWithMenuBarBase.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A wrapper whose bar holds a 40 px button, a spacer and the bookmark box. */
struct TestWrapper : public WrapperWithMenuBarBase
{
    // The first build happens here because a base constructor can't reach this class's overrides,
    // and bookmarks is not set until the base is done. It makes numRebuilds 1 before a test
    // starts.
    explicit TestWrapper(juce::ValueTree b) : WrapperWithMenuBarBase(makeContent()), bookmarks(std::move(b))
    {
        rebuildAfterContentChange();
    }

    // Static, so that it can run as an argument to the base constructor, before the wrapper itself
    // exists.
    static juce::Component* makeContent()
    {
        auto* c = new juce::Component("content");
        c->setSize(500, 400);
        return c;
    }

    void rebuildAfterContentChange() override
    {
        ++numRebuilds;
        createButton("first");
        addSpacer();
        addBookmarkComboBox();
    }

    void createButton(const juce::String& id) override
    {
        auto* b = new juce::TextButton(id);
        b->setSize(40, 24);
        addToBar(b);
    }

    // Returns the index of the appended bookmark, or -1 when none was made. With two bookmarks
    // present the new one gets index 2, which the box lists under item id 3.
    int addBookmark() override
    {
        if (! acceptNewBookmark)
            return -1;

        juce::ValueTree b("Bookmark");
        b.setProperty("ID", "New", nullptr);
        b.setProperty("Value", "x;y", nullptr);
        bookmarks.addChild(b, -1, nullptr);
        return bookmarks.getNumChildren() - 1;
    }

    // Logs each restore as the joined entries plus their count. The count tells an empty list
    // ("#0") from a list with one empty entry ("#1").
    void bookmarkUpdated(const juce::StringArray& entries) override { restored.add(entries.joinIntoString("|") + "#" + juce::String(entries.size())); }
    juce::ValueTree getBookmarkValueTree() override { return bookmarks; }

    juce::ValueTree bookmarks;
    juce::StringArray restored;
    bool acceptNewBookmark = false;
    int numRebuilds = 0;
};

/** A bar button whose state flips when told; counts how often the wrapper asked. */
struct StateButton : public juce::TextButton, public WrapperWithMenuBarBase::ButtonWithStateFunction
{
    // Asking uses up the change: lastState catches up with state, so a second call returns false
    // until state flips again.
    bool hasChanged() override
    {
        ++asked;
        const bool changed = state != lastState;
        lastState = state;
        return changed;
    }

    bool state = false, lastState = false;
    int asked = 0;
};

// B has an empty value on purpose, to cover restoring a bookmark without entries.
juce::ValueTree twoBookmarks()
{
    juce::ValueTree tree("Bookmarks");

    for (auto [id, value] : { std::pair { "A", "one;two" }, std::pair { "B", "" } })
    {
        juce::ValueTree b("Bookmark");
        b.setProperty("ID", id, nullptr);
        b.setProperty("Value", value, nullptr);
        tree.addChild(b, -1, nullptr);
    }

    return tree;
}

// Gives each item as "id:text", so one comparison covers ids, names and order.
juce::StringArray itemsOf(juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add(juce::String(box.getItemId(i)) + ":" + box.getItemText(i));

    return items;
}
} // namespace

TEST(WrapperWithMenuBar, ListsTheBookmarksAndRestoresTheChosenOne)
{
    TestWrapper w(twoBookmarks());
    w.setSize(600, 300);
    auto* box = w.getBookmarkBox();
    ASSERT_NE(box, nullptr);

    EXPECT_EQ(itemsOf(*box), juce::StringArray({ "1:A", "2:B", "3:Add new bookmark" }));

    // Synchronous notification runs the wrapper's callback inside the call, so restored can be
    // checked without pumping.
    box->setSelectedId(1, juce::sendNotificationSync);
    box->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(w.restored, juce::StringArray({ "one|two#2", "#0" })) << "an empty value is an empty list";

    // "Add new bookmark" without a new one selects nothing.
    box->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(box->getSelectedId(), 0);
    EXPECT_EQ(w.restored.size(), 2);

    // With one, the list grows at once and the new item is selected.
    w.acceptNewBookmark = true;
    // The selection was reset to 0 above, so choosing 3 again counts as a change and is reported.
    box->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(itemsOf(*box), juce::StringArray({ "1:A", "2:B", "3:New", "4:Add new bookmark" }));
    EXPECT_EQ(box->getText(), "New");

    // Removing A moves the others up: B goes from id 2 to 1, and the "Add new bookmark" entry from
    // 4 to 3.
    w.bookmarks.removeChild(0, nullptr);
    EXPECT_EQ(itemsOf(*box), juce::StringArray({ "1:B", "2:New", "3:Add new bookmark" }));
}

TEST(WrapperWithMenuBar, LaysTheBarOutLeftToRightAndStopsAtTheEdge)
{
    TestWrapper w(twoBookmarks());
    int resizedWithContent = 0;
    w.postResizeFunction = [&](juce::Component* c) {
        if (c != nullptr && c->getName() == "content")
            ++resizedWithContent;
    };

    w.setSize(600, 300);
    // Items keep their own widths with 3 px between them: 0, then 0 + 40 + 3 = 43, then 43 + 10 +
    // 3 = 56. The bar is 24 px high, which leaves 300 - 24 = 276 for the canvas.
    EXPECT_EQ(w.getBarItem(0)->getBounds(), juce::Rectangle<int>(0, 0, 40, 24));
    EXPECT_EQ(w.getBarItem(1)->getBounds(), juce::Rectangle<int>(43, 0, 10, 24));
    EXPECT_EQ(w.getBarItem(2)->getBounds(), juce::Rectangle<int>(56, 0, 100, 24));
    EXPECT_EQ(w.getCanvas().getBounds(), juce::Rectangle<int>(0, 24, 600, 276));
    EXPECT_EQ(resizedWithContent, 1);

    // Narrower than the items: the later ones pile up at the right edge.
    w.setSize(45, 10);
    EXPECT_EQ(w.getBarItem(0)->getX(), 0);
    EXPECT_EQ(w.getBarItem(1)->getX(), 43);
    // The box would start at 56 but is held at the wrapper's width of 45. The bar takes all 10 px
    // of height, so the canvas is left with none.
    EXPECT_EQ(w.getBarItem(2)->getX(), 45);
    EXPECT_EQ(w.getCanvas().getBounds(), juce::Rectangle<int>(0, 10, 45, 0));
}

TEST(WrapperWithMenuBar, NewCanvasContentRebuildsTheBarFromScratch)
{
    TestWrapper w(twoBookmarks());
    w.setSize(600, 300);
    ASSERT_EQ(w.getNumBarItems(), 3);

    auto* next = TestWrapper::makeContent();
    next->setName("next");
    w.getCanvas().swapContent(next, nullptr);
    // The constructor's build was the first, so a count of 2 means exactly one rebuild for the
    // swap.
    ASSERT_TRUE(pumpUntil([&] { return w.numRebuilds == 2; }, 3000));

    EXPECT_EQ(w.getCanvas().getContentComponent(), next);
    EXPECT_EQ(w.getNumBarItems(), 3) << "the old items are gone, the new ones laid out";
    EXPECT_EQ(w.getBarItem(2), w.getBookmarkBox());
    EXPECT_EQ(w.getBarItem(2)->getX(), 56);
}

TEST(WrapperWithMenuBar, TheTimerRepaintsStateButtonsWhoseStateChanged)
{
    struct Checked : public TestWrapper
    {
        using TestWrapper::TestWrapper;
        bool isValid() const override { return valid; }
        bool valid = true;
    };

    Checked w(twoBookmarks());
    auto* b = new StateButton();
    b->setSize(30, 24);
    w.addToBar(b);
    w.setSize(600, 300);

    ASSERT_TRUE(pumpUntil([&] { return b->asked >= 2; }));
    EXPECT_TRUE(w.isTimerRunning());
    EXPECT_EQ(w.getTimerInterval(), 100);

    // While the wrapper is not valid nobody is asked.
    w.valid = false;
    // Lets anything already under way settle before the count is taken. The 300 ms that follow
    // span about three timer intervals.
    pumpMessages(50);
    const int askedBefore = b->asked;
    pumpMessages(300);
    EXPECT_EQ(b->asked, askedBefore);

    w.valid = true;
    b->state = true;
    // Only hasChanged sets lastState, and the test has not called it yet, so this wait ends once
    // the wrapper has asked.
    ASSERT_TRUE(pumpUntil([&] { return b->lastState; }));
    EXPECT_FALSE(b->hasChanged()) << "the wrapper has taken the change";
}
