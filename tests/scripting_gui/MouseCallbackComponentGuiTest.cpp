/*
 * Drives a MouseCallbackComponent with simulated gestures and direct drop calls, and checks the
 * event objects its listeners receive. Recorder stores these in order and reduces the mouse events
 * to a list of kinds, which a test can compare as one string. The gesture tests set the widget up,
 * place it in a WidgetWindow and begin with leave(), so that the pointer starts outside; they are
 * skipped without a display. The drop test calls the widget's drop methods itself and needs no
 * window.
 */
#include "scripting_gui/WidgetWindow.h"

#include "ui/widgets/MouseCallbackComponent.h"

#include <chrono>
#include <future>

using mivo::MouseCallbackComponent;
using mivo::test::WidgetWindow;

namespace
{
struct Recorder : public MouseCallbackComponent::Listener,
                  public MouseCallbackComponent::RectangleConstrainer::Listener
{
    void mouseCallback(const juce::var& e) override { events.add(e); }
    void fileDropCallback(const juce::var& e) override { drops.add(e); }
    // The rectangle comes as a mutable reference; it is copied here and left unchanged, so
    // recording does not affect the drag.
    void boundsChanged(juce::Rectangle<int>& b) override { bounds.add(b); }

    /** The kinds of the events seen, in order: "down", "up", "double", "drag", "enter", "exit", "move". */
    juce::StringArray kinds() const
    {
        juce::StringArray k;

        for (const auto& e : events)
        {
            // The first matching key decides, so the order matters: an event that is clicked and
            // also has a hover property counts as "down". Hover comes last and is tested by
            // presence, because its false value means "exit".
            if ((bool) e["clicked"])
                k.add("down");
            else if ((bool) e["mouseUp"])
                k.add("up");
            else if ((bool) e["doubleClick"])
                k.add("double");
            else if ((bool) e["drag"])
                k.add("drag");
            else if (e.hasProperty("hover"))
                k.add((bool) e["hover"] ? "hover" : "exit");
            else
                k.add("other");
        }

        return k;
    }

    juce::Array<juce::var> events, drops;
    juce::Array<juce::Rectangle<int>> bounds;
};

// Returns the property names of an event in case-sensitive order. The event must hold a dynamic
// object.
juce::StringArray keysOf(const juce::var& e)
{
    juce::StringArray keys;

    for (const auto& p : e.getDynamicObject()->getProperties())
        keys.add(p.name.toString());

    keys.sort(false);
    return keys;
}
} // namespace

TEST(MouseCallbackComponentGui, EachLevelReportsItsGesturesWithItsKeys)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* level;
        const char* kinds;
        // Expected property count of each event at this level, whatever its kind; unused where no
        // event is expected.
        int numKeys;
    };

    // One gesture script for each level: enter, move, press, drag 5 px right, release, leave.
    const Case cases[] = {
        { "No Callbacks", "", 0 },
        { "Context Menu", "", 0 },
        { "Clicks Only", "down up", 12 },
        { "Clicks & Hover", "hover down up exit", 13 },
        { "Clicks, Hover & Dragging", "hover down drag drag drag drag up exit", 18 },
        { "All Callbacks", "hover hover down drag drag drag drag up exit", 18 },
        { "Unknown", "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        MouseCallbackComponent widget("W");
        Recorder r;
        // Added twice on purpose: the expected kinds list each event once, so a listener
        // registered again must not hear it double.
        widget.addMouseCallbackListener(&r);
        widget.addMouseCallbackListener(&r);
        widget.setCallbackLevel(c.level);
        WidgetWindow window(widget);

        // Puts the pointer outside first, so the move that follows enters the widget. At "All
        // Callbacks" this gives two hover events, at the other hover levels one.
        window.leave();
        window.move({ 10.0f, 10.0f });
        window.drag({ 10.0f, 10.0f }, { 15.0f, 10.0f });
        window.leave();

        EXPECT_EQ(r.kinds().joinIntoString(" "), c.kinds);

        for (const auto& e : r.events)
            EXPECT_EQ(e.getDynamicObject()->getProperties().size(), c.numKeys) << juce::JSON::toString(e, true);
    }
}

TEST(MouseCallbackComponentGui, TheEventObjectsDescribeTheGesture)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    MouseCallbackComponent widget("W");
    Recorder r;
    widget.addMouseCallbackListener(&r);
    widget.setCallbackLevel("All Callbacks");
    WidgetWindow window(widget);

    window.leave();
    // The last argument asks for a single drag step, which covers the full 5 px at once.
    window.drag({ 10.0f, 20.0f }, { 15.0f, 20.0f }, 1);
    const auto names = MouseCallbackComponent::getMouseEventPropertyNames();

    juce::var down, drag, up;

    for (const auto& e : r.events)
    {
        if ((bool) e["clicked"])
            down = e;
        else if ((bool) e["drag"])
            drag = e;
        else if ((bool) e["mouseUp"])
            up = e;

        // Every key is one the debugger knows.
        for (const auto& key : keysOf(e))
            EXPECT_TRUE(names.contains(key)) << key;
    }

    // Stops here if a kind never came, since the checks below would otherwise read from empty
    // values.
    ASSERT_TRUE(down.isObject() && drag.isObject() && up.isObject());
    EXPECT_EQ((int) down["x"], 10);
    EXPECT_EQ((int) down["y"], 20);
    EXPECT_FALSE((bool) down["rightClick"]);
    EXPECT_EQ((int) drag["dragX"], 5);
    EXPECT_EQ((int) drag["dragY"], 0);
    EXPECT_TRUE((bool) drag["isDragOnly"]);
    EXPECT_EQ((int) drag["insideDrag"], 1);
    // The press position stays 10 during the drag, although the pointer is now at 15.
    EXPECT_EQ((int) drag["mouseDownX"], 10);
    EXPECT_TRUE((bool) up["mouseUp"]);

    // A right click and shift.
    r.events.clear();
    window.leave();
    window.click({ 30.0f, 30.0f }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier));
    juce::var rightDown;

    for (const auto& e : r.events)
        if ((bool) e["clicked"])
            rightDown = e;

    ASSERT_TRUE(rightDown.isObject());
    EXPECT_TRUE((bool) rightDown["rightClick"]);
    EXPECT_TRUE((bool) rightDown["shiftDown"]);
    EXPECT_FALSE((bool) rightDown["altDown"]);

    // Dragged outside: "insideDrag" is 0.
    r.events.clear();
    window.leave();
    // The widget is 100 px wide, so x = 90 is inside and x = 130 is outside.
    window.drag({ 90.0f, 10.0f }, { 130.0f, 10.0f }, 1);
    bool sawOutside = false;

    // Keeps the state of the last drag event, and stays false if there was none.
    for (const auto& e : r.events)
        if ((bool) e["drag"])
            sawOutside = (int) e["insideDrag"] == 0;

    EXPECT_TRUE(sawOutside);
}

TEST(MouseCallbackComponentGui, ADraggablePanelStaysInsideItsAreaAndReportsItsBounds)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        juce::Rectangle<int> area;
        juce::Point<float> by;
        juce::Point<int> end;
    };

    // The widget starts at (50, 50), 100 x 50.
    const Case cases[] = {
        { {}, { 30.0f, 20.0f }, { 80, 70 } },
        { { 0, 0, 200, 120 }, { 80.0f, 100.0f }, { 100, 70 } },
        { { 40, 40, 300, 300 }, { -50.0f, -50.0f }, { 40, 40 } },
        { { 60, 60, 50, 30 }, { 1.0f, 1.0f }, { 10, 40 } },
    };

    // The area limits the whole widget, not just its corner. In the second row (50, 50) plus (80,
    // 100) would be (130, 150), but the right edge must stay at 200 and the bottom at 120, which
    // leaves (100, 70). An empty area sets no limit. In the last row the area is smaller than the
    // widget, whose right and bottom edges are then aligned with it: 110 - 100 = 10 and 90 - 50 =
    // 40.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.area.toString());
        MouseCallbackComponent widget("W");
        Recorder r;
        widget.setDraggingEnabled(true);
        widget.setDragBounds(c.area, &r);
        WidgetWindow window(widget);

        window.leave();
        window.drag({ 10.0f, 10.0f }, juce::Point<float>(10.0f, 10.0f) + c.by);
        EXPECT_EQ(widget.getPosition(), c.end);
        // Guards the getLast() calls below, which would return an empty rectangle if nothing had
        // been reported.
        ASSERT_FALSE(r.bounds.isEmpty());
        EXPECT_EQ(r.bounds.getLast().getPosition(), c.end);
        EXPECT_EQ(r.bounds.getLast().getWidth(), 100);
    }
}

TEST(MouseCallbackComponentGui, PopupMenusNumberTheirItemsAndReportTheChoice)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Item
    {
        juce::String text;
        int id;
        bool enabled, ticked, header, separator;
    };

    // Copies the fields under test out of the menu, one entry per item of the top level; the
    // iterator does not enter submenus.
    auto itemsOf = [](const juce::PopupMenu& m) {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        {
            auto& i = it.getItem();
            items.push_back({ i.text, i.itemID, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator });
        }

        return items;
    };

    // Six strings give five items, as "%SKIP%" adds none. The tick list counts from 0 while item
    // IDs count from 1, so { 0 } ticks "A" with ID 1. The separator and "%SKIP%" together use up
    // one number, which gives "B" the ID 3.
    const auto flat = itemsOf(MouseCallbackComponent::createPopupMenu({ "A", "___", "%SKIP%", "B", "**Head**", "~~Off~~" }, { 0 }, nullptr));
    ASSERT_EQ(flat.size(), 5u);
    EXPECT_EQ(flat[0].text, "A");
    EXPECT_EQ(flat[0].id, 1);
    EXPECT_TRUE(flat[0].ticked);
    EXPECT_TRUE(flat[1].separator);
    EXPECT_EQ(flat[2].text, "B");
    EXPECT_EQ(flat[2].id, 3);
    EXPECT_TRUE(flat[3].header);
    EXPECT_EQ(flat[3].text, "Head");
    EXPECT_EQ(flat[4].text, "Off");
    EXPECT_FALSE(flat[4].enabled);

    const auto nested = itemsOf(MouseCallbackComponent::createPopupMenu({ "Sub::A", "Sub::B", "C" }, {}, nullptr));
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].text, "Sub");

    // A right click with items opens the menu instead of reporting the click; the choice is
    // reported with its text, whatever the level.
    MouseCallbackComponent widget("W");
    Recorder r;
    widget.addMouseCallbackListener(&r);
    widget.setCallbackLevel("Context Menu");
    widget.setPopupMenuItems({ "A", "___", "%SKIP%", "B" });
    WidgetWindow window(widget);

    window.leave();
    window.click({ 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(r.events.isEmpty());
    // Lets the menu open before it is dismissed.
    mivo::test::pumpMessages(100);
    juce::PopupMenu::dismissAllActiveMenus();
    // The result of the menu comes back through the message loop, so it has to be awaited.
    mivo::test::pumpUntil([&] { return ! r.events.isEmpty(); });
    ASSERT_EQ(r.events.size(), 1);
    // Closing the menu without a choice is reported too, as result 0 with no text.
    EXPECT_EQ((int) r.events[0]["result"], 0);
    EXPECT_EQ(r.events[0]["itemText"].toString(), "");

    // Calls the end of the menu directly instead of picking an item on screen; the second argument
    // comes back as rightClick.
    widget.popupMenuFinished(3, true);
    EXPECT_EQ((int) r.events[1]["result"], 3);
    EXPECT_EQ(r.events[1]["itemText"].toString(), "%SKIP%");
    EXPECT_TRUE((bool) r.events[1]["rightClick"]);
}

TEST(MouseCallbackComponentGui, FileDropsFollowTheirLevelAndWildcards)
{
    MouseCallbackComponent widget("W");
    Recorder r;
    widget.addMouseCallbackListener(&r);

    struct Case
    {
        const char* level;
        const char* wildcard;
        juce::StringArray files;
        bool interested;
    };

    // Matching ignores case, so SONG.WAV fits "*.wav". Patterns may be separated by semicolons or
    // commas with spaces around them. Two files at once are refused even if both match, and so is
    // any file when the wildcard is empty or the level takes no drops.
    const Case cases[] = {
        { "Drop Only", "*.wav", { "/x/SONG.WAV" }, true },
        { "Drop Only", "*.wav;*.aif", { "/x/a.aif" }, true },
        { "Drop Only", "*.wav", { "/x/a.txt" }, false },
        { "Drop Only", "*.wav", { "/x/a.wav", "/x/b.wav" }, false },
        { "Drop Only", "", { "/x/a.wav" }, false },
        { "No Callbacks", "*.wav", { "/x/a.wav" }, false },
        { "All Callbacks", " *.wav , *.mp3 ", { "/x/a.mp3" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.level) + " " + c.wildcard);
        widget.setFileCallbackLevel(c.level, c.wildcard);
        EXPECT_EQ(widget.isInterestedInFileDrag(c.files), c.interested);
    }

    // An unknown level name gives -1.
    widget.setFileCallbackLevel("Bogus", "*.wav");
    EXPECT_EQ(widget.getFileCallbackLevel(), -1);

    struct LevelCase
    {
        const char* level;
        // How many of the four calls below are reported at this level.
        int enterMoveExitDrop;
    };

    for (const auto& c : { LevelCase { "Drop Only", 1 }, LevelCase { "Drop & Hover", 3 }, LevelCase { "All Callbacks", 4 } })
    {
        SCOPED_TRACE(c.level);
        r.drops.clear();
        widget.setFileCallbackLevel(c.level, "*.wav");
        widget.fileDragEnter({ "/a.wav" }, 3, 4);
        widget.fileDragMove({ "/a.wav" }, 5, 6);
        widget.fileDragExit({ "/a.wav" });
        widget.filesDropped({ "/a.wav" }, 7, 8);
        ASSERT_EQ(r.drops.size(), c.enterMoveExitDrop);

        // The drop is called last, so it is the last entry. Its x must be 7, not the 3 or 5 of the
        // enter and move calls.
        const auto& last = r.drops.getLast();
        EXPECT_TRUE((bool) last["drop"]);
        EXPECT_EQ((int) last["x"], 7);
        EXPECT_EQ(last["fileName"].toString(), "/a.wav");
    }
}

TEST(MouseCallbackComponentGui, ListenersHearEventsOutsideTheListLockAndOneRemovedOnTheWayHearsNoMore)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    // A listener runs the script, whose lock another thread may hold while it changes the
    // widget's listeners: the list must be free while listeners run.
    struct Remover : public Recorder
    {
        void mouseCallback(const juce::var& e) override
        {
            Recorder::mouseCallback(e);

            // Adding a listener needs the list, so this call finishes in time only if the list is
            // not locked during the callback. The future joins its thread when the callback ends,
            // so the thread does not outlive it.
            auto other = std::async(std::launch::async, [this] { widget->addMouseCallbackListener(&late); });
            otherThreadGotIn = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            widget->removeMouseCallbackListener(victim);
        }

        MouseCallbackComponent* widget = nullptr;
        Recorder* victim = nullptr;
        Recorder late;
        bool otherThreadGotIn = false;
    };

    MouseCallbackComponent widget("W");
    Remover first;
    Recorder second;
    first.widget = &widget;
    first.victim = &second;
    // The order counts: first has to be called ahead of second to remove it before the event gets
    // there.
    widget.addMouseCallbackListener(&first);
    widget.addMouseCallbackListener(&second);
    widget.setCallbackLevel("Clicks Only");
    WidgetWindow window(widget);

    window.leave();
    // Start and end are the same point, so this is a press and a release without movement.
    window.drag({ 10.0f, 10.0f }, { 10.0f, 10.0f });

    EXPECT_TRUE(first.otherThreadGotIn) << "the listener list stayed locked while a listener ran";
    EXPECT_EQ(first.kinds().joinIntoString(" "), "down up");
    EXPECT_TRUE(second.events.isEmpty()) << "removed by the first listener before the event reached it";
    EXPECT_EQ(first.late.kinds().joinIntoString(" "), "up") << "added during the press, hears the release";
    // The listeners are declared after the widget and so are destroyed before it; they leave its
    // list here. The callback has already removed second.
    widget.removeMouseCallbackListener(&first);
    widget.removeMouseCallbackListener(&first.late);
}
