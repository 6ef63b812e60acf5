#include "scripting_gui/ScriptCalls.h"

#include "controller/EngineLocks.h"
#include "scripting/view/ComponentDragInfo.h"
#include "toolkit_gui/PeerEvents.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
const juce::String dragScript = R"(
const var A = Content.addPanel("A", 10, 10);
const var B = Content.addPanel("B", 200, 10);
const var C = Content.addPanel("C", 400, 10);
for (p in [A, B, C]) { p.set("width", 100); p.set("height", 60); }
var states = [];
var drops = [];
function paintDrag(g, state) { g.fillAll(0xffff0000); states.push(state); }
function dragDone(valid, target) { drops.push([valid, target]); }
function onlyB(target) { return target == "B"; }
function silent(target) { }
)";

struct DragRig
{
    DragRig() : input(*rig.tile)
    {
        // Event times of earlier windows' peer events run ahead of the clock: stay after them.
        input.time += 60000;
        // A click on the empty area first: the mouse source leaves whatever earlier windows left.
        input.click({ 590.0f, 390.0f });
        pumpMessages(50);
    }

    juce::Point<float> centreOf(const char* name) { return input.centreOf(*rig.widget(name)); }

    /** Presses on A, starts the script's drag there and moves to the point, then releases. */
    void dragTo(const juce::String& data, juce::Point<float> end)
    {
        const auto start = centreOf("A");
        input.waitOutDoubleClick();
        input.press(start);
        input.drag(start + juce::Point<float>(2.0f, 2.0f));
        runScript(rig, "A.startInternalDrag(" + data + ");");
        ASSERT_TRUE(rig.waitFor([this] { return rig.view->isDragAndDropActive(); }));

        for (int i = 1; i <= 8; ++i)
        {
            input.drag(start + (end - start) * ((float) i / 8.0f));
            pumpMessages(20);
        }

        pumpMessages(100);
        input.release(end);
        pumpMessages(50);
    }

    juce::var drops() { return rig.scripts.get("drops"); }

    ContentViewRig rig { dragScript };
    PeerEvents input;
};
} // namespace

TEST(ComponentDrag, TheValidityCallbackDecidesTheDropAndTheDragCallbackHearsTheResult)
{
    struct Case
    {
        const char* data;
        const char* target; // null: outside every widget
        bool valid;
    };

    const Case cases[] = {
        { "{ paintRoutine: paintDrag, dragCallback: dragDone, isValid: onlyB }", "B", true },
        { "{ paintRoutine: paintDrag, dragCallback: dragDone, isValid: onlyB }", "C", false },
        { "{ paintRoutine: paintDrag, dragCallback: dragDone }", "C", true },
        { "{ paintRoutine: paintDrag, dragCallback: dragDone, isValid: silent }", "B", false },
        { "{ paintRoutine: paintDrag, dragCallback: dragDone, isValid: onlyB }", nullptr, false },
    };

    DragRig d;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.data) + " onto " + (c.target != nullptr ? c.target : "nothing"));
        const int before = d.drops().size();
        const auto end = c.target != nullptr ? d.centreOf(c.target) : juce::Point<float>(300.0f, 300.0f);
        d.dragTo(c.data, end);

        ASSERT_TRUE(d.rig.waitFor([&] { return d.drops().size() > before; }));
        const auto drop = d.drops()[before];
        EXPECT_EQ((bool) drop[0], c.valid);
        EXPECT_EQ(drop[1].toString(), juce::String(c.target != nullptr ? c.target : ""));
        EXPECT_EQ(d.rig.view->getCurrentDragInfo(), nullptr);

        // The image fades out after the drop; until it is gone no new drag starts.
        if (d.rig.view->isDragAndDropActive())
            EXPECT_FALSE(d.rig.view->performDragAction(0, d.rig.component("A"), d.rig.scripts.get("states")));

        ASSERT_TRUE(d.rig.waitFor([&] { return ! d.rig.view->isDragAndDropActive(); }));
    }

    // The paint routine saw the source and the drag area of the component's size.
    const auto states = d.rig.scripts.get("states");
    ASSERT_GT(states.size(), 0);
    EXPECT_EQ(states[0]["source"].toString(), "A");
    EXPECT_EQ(states[0]["area"], juce::var(juce::Array<juce::var>{ 0, 0, 100, 60 }));
    EXPECT_EQ(states[0]["target"].toString(), "");
}

// A script holding the script lock may wait for the message thread, so the drag's question to
// "isValid" never waits for the lock there: while another thread holds it the drag goes on, and a
// move after the lock is free asks again.
TEST(ComponentDrag, TheValidityQuestionNeverWaitsForAScriptLockAnotherThreadHolds)
{
    DragRig d;
    const auto start = d.centreOf("A");
    const auto end = d.centreOf("B");
    d.input.waitOutDoubleClick();
    d.input.press(start);
    d.input.drag(start + juce::Point<float>(2.0f, 2.0f));
    runScript(d.rig, "A.startInternalDrag({ paintRoutine: paintDrag, dragCallback: dragDone, isValid: onlyB });");
    ASSERT_TRUE(d.rig.waitFor([&] { return d.rig.view->isDragAndDropActive(); }));

    std::atomic<bool> holding { false }, release { false }, movesDone { false };
    std::atomic<bool> doneWhileHeld { false };

    std::thread holder([&] {
        ScopedEngineLock sl(d.rig.scripts.mc, LockHelpers::ScriptLock);
        holding = true;

        // Gives up after a while, so that a message thread stuck on the lock ends the test.
        for (int i = 0; i < 300 && ! release.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        doneWhileHeld = movesDone.load();
    });

    while (! holding.load())
        std::this_thread::yield();

    // Onto B while the lock is held: each move is a question the script cannot answer yet.
    for (int i = 1; i <= 8; ++i)
    {
        d.input.drag(start + (end - start) * ((float) i / 8.0f));
        pumpMessages(20);
    }

    movesDone = true;
    release = true;
    holder.join();
    EXPECT_TRUE(doneWhileHeld.load()) << "the message thread waited for the script lock";

    d.input.drag(end + juce::Point<float>(1.0f, 0.0f));
    pumpMessages(50);
    d.input.release(end + juce::Point<float>(1.0f, 0.0f));
    ASSERT_TRUE(d.rig.waitFor([&] { return d.drops().size() == 1; }));
    EXPECT_TRUE((bool) d.drops()[0][0]) << "asked again once the lock was free";
    EXPECT_EQ(d.drops()[0][1].toString(), "B");
    ASSERT_TRUE(d.rig.waitFor([&] { return ! d.rig.view->isDragAndDropActive(); }));
}

TEST(ComponentDrag, ADragStartsOnceAndNeedsBothFunctions)
{
    DragRig d;
    auto* source = d.rig.component("A");
    const auto start = d.centreOf("A");
    d.input.press(start);
    d.input.drag(start + juce::Point<float>(2.0f, 2.0f));

    // Without a drag callback the record paints nothing and starts nothing.
    auto* inert = new juce::DynamicObject();
    inert->setProperty("paintRoutine", d.rig.scripts.get("paintDrag"));
    EXPECT_TRUE(d.rig.view->performDragAction(0, source, juce::var(inert)));
    pumpMessages(100);
    EXPECT_FALSE(d.rig.view->isDragAndDropActive());
    EXPECT_EQ(d.rig.scripts.get("states").size(), 0);
    d.input.release(start);
    pumpMessages(50);

    // A given area sizes the image and becomes the dragged part; a second start is refused.
    d.input.waitOutDoubleClick();
    d.input.press(start);
    d.input.drag(start + juce::Point<float>(2.0f, 2.0f));
    runScript(d.rig, "A.startInternalDrag({ paintRoutine: paintDrag, dragCallback: dragDone, area: [5, 5, 30, 20], offset: [3, 4] });");
    ASSERT_TRUE(d.rig.waitFor([&] { return d.rig.view->isDragAndDropActive(); }));
    ASSERT_NE(d.rig.view->getCurrentDragInfo(), nullptr);
    ASSERT_NE(d.rig.view->getCurrentDragInfo()->getDragArea(), nullptr);
    EXPECT_EQ(d.rig.view->getCurrentDragInfo()->getDragArea()->getBounds(), juce::Rectangle<int>(5, 5, 30, 20));
    EXPECT_EQ(d.rig.scripts.get("states")[0]["area"], juce::var(juce::Array<juce::var>{ 0, 0, 30, 20 }));

    const auto image = d.rig.view->getCurrentDragInfo()->renderImage();
    EXPECT_EQ(image.getImage().getWidth(), juce::roundToInt(30.0 * image.getScale()));
    EXPECT_EQ(image.getImage().getPixelAt(1, 1), juce::Colour(0xffff0000));

    auto* first = d.rig.view->getCurrentDragInfo();
    EXPECT_FALSE(d.rig.view->performDragAction(0, source, d.rig.scripts.get("states")));
    EXPECT_EQ(d.rig.view->getCurrentDragInfo(), first);

    // A repaint runs the routine again; the target query names the component under the mouse.
    const int painted = d.rig.scripts.get("states").size();
    EXPECT_TRUE(d.rig.view->performDragAction(2, source, {}));
    EXPECT_EQ(d.rig.scripts.get("states").size(), painted + 1);

    d.input.drag(d.centreOf("B"));
    pumpMessages(100);
    juce::var target(new juce::DynamicObject());
    EXPECT_TRUE(d.rig.view->performDragAction(3, source, target));
    EXPECT_EQ(first->getTargetName(), "B");

    d.input.release(d.centreOf("B"));
    ASSERT_TRUE(d.rig.waitFor([&] { return d.drops().size() == 1; }));
    EXPECT_EQ(d.rig.view->getCurrentDragInfo(), nullptr);
    EXPECT_FALSE(d.rig.view->performDragAction(3, source, target));
    EXPECT_FALSE(d.rig.view->performDragAction(2, source, {}));
}

TEST(ComponentDrag, TheScriptAsksForTheTargetAndRefreshesTheImageWhileItsDragRuns)
{
    DragRig d;

    // No drag yet: nothing under it, no image to refresh.
    runScript(d.rig, "var under = Content.getComponentUnderDrag(); var refreshed = Content.refreshDragImage();");
    EXPECT_EQ(d.rig.scripts.get("under"), juce::var(juce::String()));
    EXPECT_EQ(d.rig.scripts.get("refreshed"), juce::var(false));

    const auto start = d.centreOf("A");
    d.input.waitOutDoubleClick();
    d.input.press(start);
    d.input.drag(start + juce::Point<float>(2.0f, 2.0f));
    runScript(d.rig, "A.startInternalDrag({ paintRoutine: paintDrag, dragCallback: dragDone });");
    ASSERT_TRUE(d.rig.waitFor([&] { return d.rig.view->isDragAndDropActive(); }));

    for (int i = 1; i <= 8; ++i)
    {
        d.input.drag(start + (d.centreOf("B") - start) * ((float) i / 8.0f));
        pumpMessages(20);
    }

    pumpMessages(100);
    const int painted = d.rig.scripts.get("states").size();
    runScript(d.rig, "under = Content.getComponentUnderDrag(); refreshed = Content.refreshDragImage();");
    EXPECT_EQ(d.rig.scripts.get("under").toString(), "B");
    EXPECT_EQ(d.rig.scripts.get("refreshed"), juce::var(true));
    EXPECT_EQ(d.rig.scripts.get("states").size(), painted + 1) << "the refresh ran the paint routine again";

    d.input.release(d.centreOf("B"));
    ASSERT_TRUE(d.rig.waitFor([&] { return d.drops().size() == 1; }));
    runScript(d.rig, "under = Content.getComponentUnderDrag(); refreshed = Content.refreshDragImage();");
    EXPECT_EQ(d.rig.scripts.get("under"), juce::var(juce::String()));
    EXPECT_EQ(d.rig.scripts.get("refreshed"), juce::var(false));
}
