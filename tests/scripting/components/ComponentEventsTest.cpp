/*
 * Exercises how script components pass key presses, focus changes, z-level changes, child panel
 * notices, values, and repaint and fade messages to script callbacks and C++ listeners. Most tests
 * compile a small script through TestInterface, act on the component from script or C++, then
 * compare what small recording listeners collected. Some deliveries are checked straight after the
 * call, while others are queued and need pumpUntil to run the message loop first. The value tests
 * also write from a second thread, with RealtimeGuard reporting on the code that runs as the audio
 * thread.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "common/RealtimeGuard.h"
#include "scripting/components/ScriptPanel.h"
#include "tests/scripting/components/KeyEventHelpers.h"

#include <thread>

using mivo::WeakCallbackHolder;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
struct RecordingZLevelListener : public Content::ScriptComponent::ZLevelListener
{
    void onZLevelChange(int newLevel) override { levels.add(newLevel); }
    void onFocusRelease() override { ++releases; }
    void onFocusRequest() override { ++requests; }

    juce::Array<int> levels;
    int releases = 0, requests = 0;
};

// Notices are kept as a sign plus the pointer in hex, so a later comparison never dereferences a
// component that may already be released.
struct RecordingSubComponentListener : public Content::ScriptComponent::SubComponentListener
{
    void onSubComponentAdd(Content::ScriptComponent* c) override { notices.add("+" + juce::String::toHexString((juce::pointer_sized_int) c)); }
    void onSubComponentRemove(Content::ScriptComponent* c) override { notices.add("-" + juce::String::toHexString((juce::pointer_sized_int) c)); }

    static juce::String added(Content::ScriptComponent* c) { return "+" + juce::String::toHexString((juce::pointer_sized_int) c); }
    static juce::String removed(Content::ScriptComponent* c) { return "-" + juce::String::toHexString((juce::pointer_sized_int) c); }

    juce::StringArray notices;
};

// A value listener as a broadcaster would be: it records what it is called with.
struct RecordingCallable : public WeakCallbackHolder::CallableObject
{
    juce::Result call(mivo::MivoJavascriptEngine*, const juce::var::NativeFunctionArgs& args, juce::var*) override
    {
        // A missing argument is stored as a void var, so both arrays grow by one per call and
        // equal indices belong to the same call.
        components.add(args.numArguments > 0 ? args.arguments[0] : juce::var());
        values.add(args.numArguments > 1 ? args.arguments[1] : juce::var());
        return juce::Result::ok();
    }

    bool isRealtimeSafe() const override { return false; }

    juce::Array<juce::var> components, values;
};

/** An interface with one knob "K". */
struct OneKnob
{
    // Fatal assertions cannot be used in a constructor, so a failed compile is only recorded here.
    // Tests therefore check k for null before using it.
    OneKnob() { EXPECT_TRUE(ui.compile("const k = Content.addKnob(\"K\", 0, 0);").wasOk()); k = ui.component("K"); }

    // Must stay declared before ui, which takes its address while being initialised.
    InterfaceController mc;
    TestInterface ui { &mc };
    Content::ScriptComponent* k = nullptr;
};

// The macro lets a weak reference to this struct turn null once it is destroyed. The listener
// lambdas receive the struct as their first parameter and capture nothing.
struct WidgetMessages
{
    int repaints = 0;
    std::vector<std::pair<bool, int>> fades;
    JUCE_DECLARE_WEAK_REFERENCEABLE(WidgetMessages)
};
} // namespace

TEST(ComponentEvents, KeyPressesReachTheScriptAsEventObjects)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // Three kinds of answer are set up: B returns true for "a" alone, L returns nothing, and K
    // raises an error by reading a property of an undefined name.
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0);\n"
                           "var lastEvent;\n"
                           "b.setKeyPressCallback(function(e) { lastEvent = e; return e.character == \"a\"; });\n"
                           "const l = Content.addLabel(\"L\", 0, 0);\n"
                           "l.setKeyPressCallback(function(e) { lastEvent = e; });\n"
                           "const k = Content.addKnob(\"K\", 0, 0);\n"
                           "k.setKeyPressCallback(function(e) { lastEvent = e; return undefinedThing.x; });\n")
                    .wasOk());

    auto* b = ui.component("B");

    // The result tells whether the script consumed the key: "a" makes the callback return true.
    EXPECT_TRUE(b->createKeyEventObject(mivo::test::characterKey('a')));
    auto e = ui.global("lastEvent");
    EXPECT_EQ(e["character"].toString(), "a");
    EXPECT_FALSE((bool) e["specialKey"]);
    EXPECT_TRUE((bool) e["isLetter"]);
    EXPECT_FALSE((bool) e["isDigit"]);
    EXPECT_FALSE((bool) e["isFocusChange"]);
    EXPECT_EQ((int) e["keyCode"], (int) 'a');

    // The callback still runs and stores the event, but "7" is not "a", so the key is left
    // unconsumed.
    EXPECT_FALSE(b->createKeyEventObject(mivo::test::characterKey('7', true)));
    // Fetched again after each key, because e otherwise still holds the event from the earlier
    // read.
    e = ui.global("lastEvent");
    EXPECT_TRUE((bool) e["isDigit"]);
    EXPECT_TRUE((bool) e["shift"]);

    EXPECT_FALSE(b->createKeyEventObject(mivo::test::specialKey(0x1000051, "cursor left")));
    e = ui.global("lastEvent");
    EXPECT_EQ(e["character"].toString(), "");
    EXPECT_TRUE((bool) e["specialKey"]);
    EXPECT_EQ(e["description"].toString(), "cursor left");
    EXPECT_EQ((int) e["keyCode"], 0x1000051);

    // A callback that answers nothing, or fails, does not consume the key.
    EXPECT_FALSE(ui.component("L")->createKeyEventObject(mivo::test::characterKey('a')));
    EXPECT_FALSE(ui.component("K")->createKeyEventObject(mivo::test::characterKey('a')));

    // Without a callback nothing is consumed.
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0); var lastEvent;").wasOk());
    // Looked up anew, since the second compile has rebuilt the content and b was obtained before
    // it. This time the script registers no callback.
    EXPECT_FALSE(ui.component("B")->createKeyEventObject(mivo::test::characterKey('a')));
}

TEST(ComponentEvents, FocusChangesReachTheKeyCallback)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // The event is pushed before the failing return, so the array shows that an error in the first
    // call does not keep the second from arriving.
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0);\n"
                           "var events = [];\n"
                           "b.setKeyPressCallback(function(e) { events.push(e); return nothing.here; });\n")
                    .wasOk());

    ui.component("B")->sendFocusChange(true);
    ui.component("B")->sendFocusChange(false);

    auto events = ui.global("events");
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE((bool) events[0]["isFocusChange"]);
    EXPECT_TRUE((bool) events[0]["hasFocus"]);
    EXPECT_FALSE((bool) events[1]["hasFocus"]);
}

TEST(ComponentEvents, ZLevelAndFocusRequestsReachTheWidgets)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0);").wasOk());

    auto* b = ui.component("B");
    RecordingZLevelListener first, second;
    b->addZLevelListener(&first);
    b->addZLevelListener(&second);
    // A repeated registration must have no effect: with two entries for first, its levels would
    // hold four numbers instead of two.
    b->addZLevelListener(&first);

    // The first call changes the level and reports 2, the second sets the same level and reports
    // nothing, and the lower-case name is unknown and reports -1. That leaves { 2, -1 }.
    ui.run("b.setZLevel(\"Front\")");
    ui.run("b.setZLevel(\"Front\")");
    ui.run("b.setZLevel(\"front\")");
    EXPECT_EQ(first.levels, juce::Array<int>({ 2, -1 }));
    EXPECT_EQ(second.levels, first.levels);

    // Only one widget takes the focus; every widget gives it up.
    ui.run("b.grabFocus()");
    EXPECT_EQ(first.requests, 1);
    EXPECT_EQ(second.requests, 0);
    ui.run("b.loseFocus()");
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);

    // A widget that is gone is skipped.
    {
        // Destroyed at the end of the block while still registered, which leaves the component
        // with an entry for a dead listener.
        RecordingZLevelListener gone;
        // With both others removed, gone stands first in the list. A focus request goes to a
        // single listener, so the later grabFocus() reaches second only if the dead entry is
        // passed over instead of using up the request.
        b->removeZLevelListener(&first);
        b->removeZLevelListener(&second);
        b->addZLevelListener(&gone);
    }

    b->addZLevelListener(&second);
    ui.run("b.grabFocus()");
    EXPECT_EQ(second.requests, 1);
    b->removeZLevelListener(&second);
}

TEST(ComponentEvents, SubComponentNoticesArriveInOrderAndSkipDeadPanels)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "var kept = p.addChildPanel();\n"
                           "var dropped = p.addChildPanel();\n")
                    .wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    RecordingSubComponentListener listener, second;
    // Registered after the script has already added both panels. The notice for kept is still
    // expected, because delivery happens later on the message loop.
    p->addSubComponentListener(&listener);
    p->addSubComponentListener(&listener);
    p->addSubComponentListener(&second);

    auto* kept = p->getChildPanel(0);
    ASSERT_NE(kept, nullptr);

    // The second child is removed and released before the notices are delivered.
    EXPECT_TRUE((bool) ui.run("dropped.removeFromParent()"));
    // Drops the script's own reference. While the variable held the panel it would stay alive, and
    // its notices would show up in the list as well.
    ui.run("dropped = 0");
    ui.run("kept.removeFromParent()");

    // The wait ends on the first listener's first notice, yet both of its notices and the second
    // listener's copy are compared right after. The test thus relies on one delivery carrying the
    // whole queue to both listeners.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! listener.notices.isEmpty(); }));
    juce::StringArray expected;
    // kept is used here just as an address to build the text. Added must come before removed,
    // although the panel has left its parent by the time of delivery.
    expected.add(RecordingSubComponentListener::added(kept));
    expected.add(RecordingSubComponentListener::removed(kept));
    EXPECT_EQ(listener.notices, expected);
    EXPECT_EQ(second.notices, listener.notices);

    p->removeSubComponentListener(&listener);
    p->removeSubComponentListener(&second);
}

TEST(ComponentEvents, TheValueListenerHearsEveryValueAndAReplacementAtOnce)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\", 0, 0);").wasOk());
    // Set before a listener exists, so the 0.25 seen below can come only from the call made on
    // registration.
    ui.run("k.setValue(0.25)");

    auto* k = ui.component("K");
    RecordingCallable first, second;

    k->setValueListener(&first);
    ASSERT_EQ(first.values.size(), 1);
    EXPECT_DOUBLE_EQ((double) first.values[0], 0.25);
    EXPECT_EQ(first.components[0].getObject(), k);

    // On this thread the listener is called within setValue, so the count is checked without
    // running the message loop.
    ui.run("k.setValue(0.5)");
    ASSERT_EQ(first.values.size(), 2);
    EXPECT_DOUBLE_EQ((double) first.values[1], 0.5);

    // The replacement hears the current 0.5 at once. From here on first no longer counts: after
    // 0.75 it stays at two values, while second goes from one to two.
    k->setValueListener(&second);
    ASSERT_EQ(second.values.size(), 1);
    EXPECT_DOUBLE_EQ((double) second.values[0], 0.5);

    ui.run("k.setValue(0.75)");
    EXPECT_EQ(first.values.size(), 2);
    EXPECT_EQ(second.values.size(), 2);
}

TEST(ComponentEvents, AValueSetOnTheAudioThreadReachesTheListenerLaterOnTheMessageThread)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\", 0, 0);").wasOk());

    auto* k = ui.component("K");
    RecordingCallable listener;
    k->setValueListener(&listener);
    ASSERT_EQ(listener.values.size(), 1);

    // Lives outside the thread so that the main thread can compare it. The join below makes that
    // read free of a data race.
    mivo::test::RealtimeReport report;

    std::thread audio([&] {
        // Done before the guard exists, and undone after it is gone, so the report covers setValue
        // alone and not the registration.
        mc.getKillStateHandler().addCurrentThreadAsAudioThread();

        {
            mivo::test::RealtimeGuard guard;
            k->setValue(0.5);
            report = guard.report();
        }

        mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
    });
    audio.join();

    if (mivo::test::RealtimeGuard::isAvailable())
        EXPECT_EQ(report, mivo::test::RealtimeReport {});

    // Still just the call from registration: the message loop has not run since, and the listener
    // must not have been called from the audio thread.
    EXPECT_EQ(listener.values.size(), 1);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return listener.values.size() == 2; }));
    EXPECT_DOUBLE_EQ((double) listener.values[1], 0.5);
}

TEST(ComponentEvents, AValueWrittenOnOneThreadIsReadWholeOnAnother)
{
    OneKnob rig;
    ASSERT_NE(rig.k, nullptr);
    auto* k = rig.k;

    constexpr int numWrites = 2000;
    std::atomic<bool> done { false };

    // Numbers and texts in turn, as a script and a preset write them.
    std::thread writer([&] {
        for (int i = 0; i < numWrites; ++i)
        {
            // Alternating kinds make a torn read visible: a value caught halfway through a change
            // would be neither a double nor a string starting with "text".
            if (i % 2 == 0)
                k->setValue((double) i);
            else
                k->setValue("text" + juce::String(i));
        }

        done = true;
    });

    int numReads = 0;

    // Goes on until the writer is done, and for at least 100 reads in case the writer finishes
    // first.
    while (! done.load() || numReads < 100)
    {
        const auto v = k->getValue();
        ASSERT_TRUE(v.isDouble() || (v.isString() && v.toString().startsWith("text"))) << v.toString();
        ++numReads;
    }

    writer.join();
    // The last index is 1999, which is odd, so the final value is the string "text1999".
    EXPECT_EQ(k->getValue().toString(), "text" + juce::String(numWrites - 1));
}

TEST(ComponentEvents, NumbersFromTheAudioThreadNeverWaitForAReaderAndTheLastOneStands)
{
    OneKnob rig;
    ASSERT_NE(rig.k, nullptr);
    auto* k = rig.k;

    constexpr int numWrites = 5000;
    std::atomic<bool> done { false };
    // The view thread reports through this flag, and the main thread checks it after both threads
    // are joined.
    std::atomic<bool> allNumbers { true };

    // Reads without a pause for as long as the writes last, so that the audio thread's writes meet
    // a busy reader.
    std::thread view([&] {
        while (! done.load())
            if (! k->getValue().isDouble())
                allNumbers = false;
    });

    mivo::test::RealtimeReport report;

    std::thread audio([&] {
        rig.mc.getKillStateHandler().addCurrentThreadAsAudioThread();

        {
            mivo::test::RealtimeGuard guard;

            for (int i = 0; i < numWrites; ++i)
            {
                // Both ways of writing a number are mixed so that they must keep their order. The
                // last index, 4999, is odd and goes through setValue, so a 4998 left over from the
                // other path must not win.
                if (i % 2 == 0)
                    k->setNumericValueFromAudioThread((double) i);
                else
                    k->setValue((double) i);
            }

            report = guard.report();
        }

        rig.mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
    });

    audio.join();
    // Set after the audio thread has ended and before view is joined. The reader loops until it
    // sees this flag, so joining view first would never return.
    done = true;
    view.join();

    if (mivo::test::RealtimeGuard::isAvailable())
        EXPECT_EQ(report, mivo::test::RealtimeReport {});

    EXPECT_TRUE(allNumbers.load());
    EXPECT_DOUBLE_EQ((double) k->getValue(), double(numWrites - 1));

    // A later write from another thread replaces a number that waited beside the value.
    k->setValue("text");
    EXPECT_EQ(k->getValue().toString(), "text");
}

TEST(ComponentEvents, RepaintAndFadeMessagesReachTheirListenersAsynchronously)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);").wasOk());

    auto* p = ui.component("P");

    WidgetMessages listener;

    p->repaintBroadcaster.addListener(listener, [](WidgetMessages& l, bool) { ++l.repaints; }, false);
    p->fadeBroadcaster.addListener(listener, [](WidgetMessages& l, bool v, int ms) { l.fades.push_back({ v, ms }); }, false);

    ui.run("p.sendRepaintMessage()");
    ui.run("p.fadeComponent(false, 200)");
    // Nothing has arrived although both script calls have returned, which shows that the messages
    // wait for the message loop.
    EXPECT_EQ(listener.repaints, 0);
    // Repaints and fades come from separate broadcasters, so the wait covers both before the fade
    // is examined.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return listener.repaints > 0 && ! listener.fades.empty(); }));
    EXPECT_EQ(listener.fades.back(), std::make_pair(false, 200));

    p->repaintBroadcaster.removeListener(listener);
    p->fadeBroadcaster.removeListener(listener);
}
