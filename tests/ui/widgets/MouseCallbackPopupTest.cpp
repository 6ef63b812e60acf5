/*
 * Sends simulated clicks and held touches to a widget in a window and checks which menus it opens
 * and which events its listener receives. A presenter stands in for the real menu display: it
 * records what would be shown and answers with a choice fixed when the rig is built, where 0 means
 * dismissed. The answers reach the listener later, so the tests pump messages before reading the
 * recorded events. The callback level, the popup flags, the device type and the MIDI learn setting
 * decide between a menu, a plain click and silence.
 */
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/WidgetWindow.h"

#include "ui/widgets/MouseCallbackComponent.h"
#include "ui/widgets/WidgetScriptRig.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::ChoosingMenuPresenter;

namespace
{
struct Recorder : public MouseCallbackComponent::Listener
{
    // Events are kept in the order they arrive, which the tests rely on when they read the first,
    // second or last one.
    void mouseCallback(const juce::var& e) override { events.add(e); }
    void fileDropCallback(const juce::var&) override {}

    juce::Array<juce::var> events;
};

/** A 100 x 50 widget in a window with a listener, its menus answered by a presenter. */
struct PopupRig
{
    explicit PopupRig(int choice) : presenter(choice)
    {
        widget.addMouseCallbackListener(&recorder);
        window.add(widget, { 40, 30, 100, 50 });
        test::pumpMessages(10);
    }

    // The recorder is declared after the widget and so is destroyed before it; unregistering first
    // keeps the widget from holding a pointer to a dead listener.
    ~PopupRig() { widget.removeMouseCallbackListener(&recorder); }

    void rightClick()
    {
        // Separates this press from an earlier one, so that two in a row are not taken for a
        // double click.
        window.input.waitOutDoubleClick();
        window.input.rightPress(window.input.centreOf(widget));
        test::pumpMessages(10);
    }

    void leftClick()
    {
        window.input.waitOutDoubleClick();
        window.input.click(window.input.centreOf(widget));
        test::pumpMessages(10);
    }

    ChoosingMenuPresenter presenter;
    test::WidgetWindow window { 300, 200 };
    MouseCallbackComponent widget { "W" };
    Recorder recorder;
};
} // namespace

TEST(MouseCallbackPopup, ARightClickShowsTheItemMenuAndReportsTheChosenEntry)
{
    PopupRig rig(3);
    rig.widget.setCallbackLevel("Clicks Only");
    rig.widget.setPopupMenuItems({ "A", "___", "%SKIP%", "B" });
    // The active item is counted from 0 while menu ids start at 1, so this ticks "A".
    rig.widget.setActivePopupItem(0);
    rig.rightClick();

    ASSERT_EQ(rig.presenter.numShown, 1);
    // Four entries give two selectable ids, and id 2 is used up between them, so "B" has id 3.
    EXPECT_EQ(rig.presenter.getShownIds(), juce::Array<int>({ 1, 3 }));
    EXPECT_EQ(rig.presenter.target, &rig.widget);

    juce::PopupMenu::MenuItemIterator it(rig.presenter.shownMenu);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().text, "A");
    EXPECT_TRUE(it.getItem().isTicked);

    // No click object (the release is still reported at this level); the answer's "itemText"
    // counts every entry of the list.
    auto findAnswer = [&rig]() -> juce::var {
        // Returns the first event that carries a menu answer, or a void value that fails the
        // isObject() test, so the wait below goes on.
        for (const auto& e : rig.recorder.events)
            if (e.hasProperty("result"))
                return e;

        return {};
    };

    ASSERT_TRUE(test::pumpUntil([&] { return findAnswer().isObject(); }, 2000));
    const auto answer = findAnswer();
    EXPECT_EQ((int) answer["result"], 3);
    EXPECT_EQ(answer["itemText"].toString(), "%SKIP%");
    EXPECT_TRUE((bool) answer["rightClick"]);

    // An event without this property reads as false, so the loop accepts both missing and false.
    for (const auto& e : rig.recorder.events)
        EXPECT_FALSE((bool) e["clicked"]);
}

TEST(MouseCallbackPopup, TheButtonThatOpensTheMenuAndThePlacementFollowTheFlags)
{
    PopupRig rig(0);
    rig.widget.setCallbackLevel("Clicks Only");
    rig.widget.setPopupMenuItems({ "Sub::A", "Sub::B", "C" });
    rig.widget.setUseRightClickForPopup(false);

    // A left click opens it now; dismissed, it reports 0 and no text.
    rig.leftClick();
    ASSERT_EQ(rig.presenter.numShown, 1);
    EXPECT_EQ(rig.presenter.getShownIds(), juce::Array<int>({ 1, 2 }));
    EXPECT_EQ(rig.presenter.area.getWidth(), 0) << "at the mouse";
    ASSERT_TRUE(test::pumpUntil([&] { return rig.recorder.events.getLast().hasProperty("result"); }, 2000));
    EXPECT_EQ((int) rig.recorder.events.getLast()["result"], 0);
    EXPECT_EQ(rig.recorder.events.getLast()["itemText"].toString(), "");
    EXPECT_FALSE((bool) rig.recorder.events.getLast()["rightClick"]);

    // The right button is a plain click then.
    rig.recorder.events.clear();
    rig.rightClick();
    // Still one from the left click before: the right button opened nothing.
    EXPECT_EQ(rig.presenter.numShown, 1);
    ASSERT_FALSE(rig.recorder.events.isEmpty());
    EXPECT_TRUE((bool) rig.recorder.events.getFirst()["clicked"]);
    EXPECT_TRUE((bool) rig.recorder.events.getFirst()["rightClick"]);

    // Aligned: over the widget's screen bounds.
    rig.widget.setPopupMenuAlign(true);
    rig.leftClick();
    ASSERT_EQ(rig.presenter.numShown, 2);
    EXPECT_EQ(rig.presenter.area, rig.widget.getScreenBounds());
}

TEST(MouseCallbackPopup, TheLevelDecidesWhetherAMenuOrAClickIsReported)
{
    struct Case
    {
        const char* level;
        int menus;
        bool leftClickReported;
    };

    // A menu and a click report are separate rights: "Context Menu" allows the first without the
    // second.
    const Case cases[] = {
        { "No Callbacks", 0, false },
        { "Context Menu", 1, false },
        { "Clicks Only", 1, true },
        { "Bogus", 0, false }, // an unknown name is level 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        // A new rig per level starts with no menus shown and no events recorded.
        PopupRig rig(1);
        rig.widget.setCallbackLevel(juce::String(c.level));
        rig.widget.setPopupMenuItems({ "A", "B" });

        rig.rightClick();
        test::pumpMessages(20);
        EXPECT_EQ(rig.presenter.numShown, c.menus);

        // The menu's own answer must not count as a result of the left click that follows.
        rig.recorder.events.clear();
        rig.leftClick();
        bool clicked = false;

        for (const auto& e : rig.recorder.events)
            clicked = clicked || (bool) e["clicked"];

        EXPECT_EQ(clicked, c.leftClickReported);
    }
}

namespace
{
/** Sets the engine's device type while it lives. */
struct TouchDevice
{
    // The old type is saved in the initialiser, before the body replaces it, so the destructor can
    // put it back for the tests that run later.
    explicit TouchDevice(DeviceType t = DeviceType::iPad) : previous(getCurrentDeviceType()) { setCurrentDeviceType((int) t); }
    ~TouchDevice() { setCurrentDeviceType(previous); }
    int previous;
};

bool anyEvent(const juce::Array<juce::var>& events, const char* key)
{
    // A missing key reads as false, so an event counts only if it has the key with a true value.
    for (const auto& e : events)
        if ((bool) e[key])
            return true;

    return false;
}
} // namespace

TEST(MouseCallbackPopup, AHeldTouchIsARightClickAndItsReleaseIsNotReported)
{
    // Declared outside the loop, so the touch device stays set until the rigs are gone.
    TouchDevice touch;

    struct Case
    {
        const char* name;
        juce::StringArray items;
    };

    for (const auto& c : { Case { "with items: the menu", { "A", "B" } }, Case { "without: a right click", {} } })
    {
        SCOPED_TRACE(c.name);
        PopupRig rig(2);
        rig.widget.setCallbackLevel("Clicks Only");
        rig.widget.setPopupMenuItems(c.items);

        const auto centre = rig.window.input.centreOf(rig.widget);
        rig.window.input.press(centre);
        EXPECT_TRUE(rig.widget.isHoldRunning());
        // The first event is the press, the second comes when the hold time runs out, so the
        // button must stay down during this wait.
        ASSERT_TRUE(test::pumpUntil([&] { return rig.recorder.events.size() >= 2; }, 3000));
        rig.window.input.release(centre);
        test::pumpMessages(20);

        // The press itself was a left click; the hold then counts as a right one.
        const auto& held = rig.recorder.events[1];
        EXPECT_TRUE((bool) held["rightClick"]);

        if (c.items.isEmpty())
        {
            EXPECT_TRUE((bool) held["clicked"]);
            EXPECT_EQ(rig.presenter.numShown, 0);
        }
        else
        {
            EXPECT_EQ(rig.presenter.numShown, 1);
            EXPECT_EQ(held["itemText"].toString(), "B");
        }

        EXPECT_FALSE(anyEvent(rig.recorder.events, "mouseUp"));
    }
}

TEST(MouseCallbackPopup, NoHoldOnTheDesktopOrWhenTheHoldIsNoRightClick)
{
    // Each round lacks one of the two conditions for a hold: the desktop has the option on but is
    // no touch device, the phone is one but has the option off.
    for (const bool desktop : { true, false })
    {
        TouchDevice device(desktop ? DeviceType::Desktop : DeviceType::iPhone);
        PopupRig rig(0);
        rig.widget.setCallbackLevel("Clicks Only");
        rig.widget.setTouchAndHoldIsRightClick(desktop);

        rig.window.input.press(rig.window.input.centreOf(rig.widget));
        EXPECT_FALSE(rig.widget.isHoldRunning()) << desktop;
        // With no hold to swallow it, the release is reported as usual.
        rig.window.input.release(rig.window.input.centreOf(rig.widget));
        test::pumpMessages(10);
        EXPECT_TRUE(anyEvent(rig.recorder.events, "mouseUp"));
    }
}

TEST(MouseCallbackPopup, WithMidiLearnTheRightClickOpensTheContextMenuOfItsAttribute)
{
    // Declared before the rig, so the processor outlives the widget that is bound to it.
    test::WidgetScriptRig scripts;
    PopupRig rig(0);
    rig.widget.setCallbackLevel("Clicks Only");
    rig.widget.setPopupMenuItems({ "A", "B" });
    rig.widget.bindToAttribute(scripts.processor, 0, "K1");
    rig.widget.setEnableMidiLearn(true);
    rig.rightClick();

    // The learn menu, not the items; no click is reported.
    ASSERT_EQ(rig.presenter.numShown, 1);
    juce::StringArray texts;

    // The iterator does not enter submenus, so only top-level texts are collected.
    for (juce::PopupMenu::MenuItemIterator it(rig.presenter.shownMenu); it.next();)
        texts.add(it.getItem().text);

    EXPECT_TRUE(texts.contains("Learn MIDI CC")) << texts.joinIntoString("|");
    EXPECT_FALSE(texts.contains("A"));
    // Checking that something did not happen needs time for a late answer to arrive first.
    test::pumpMessages(20);
    EXPECT_FALSE(anyEvent(rig.recorder.events, "clicked"));
    // On an empty list getLast() gives a void value, which has no properties, so the check also
    // holds if nothing was recorded.
    EXPECT_FALSE(rig.recorder.events.getLast().hasProperty("result"));

    // A left click is still a click.
    rig.leftClick();
    EXPECT_TRUE(anyEvent(rig.recorder.events, "clicked"));
}
