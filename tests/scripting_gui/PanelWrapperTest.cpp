/*
 * Builds a content view around one scripted panel and checks that what the script sets reaches the
 * widget, and that mouse, key and file-drop input on the widget reaches the script. Script code
 * runs through runScript or a property set on the component, and the widget is polled with waitFor
 * until the change has passed through the message loop. In the other direction, Mouse feeds events
 * into the window's peer, and arrays inside the script record what its callbacks received. The
 * tests build their own rigs, so these arrays start empty; JUCE's current modifiers are
 * process-wide and are rewritten with every mouse event sent.
 */
#include "scripting_gui/ScriptCalls.h"

#include "scripting/graphics/CompressedText.h"
#include "scripting/view/PanelWrapper.h"
#include "tests/scripting/components/LottieTestData.h"
#include "ui/widgets/BorderPanel.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptCreatedComponentWrappers::PanelWrapper;
using Content = mivo::ScriptingApi::Content;

namespace
{
// Both item colours are equal, so the box has one known colour wherever it is probed, and a radius
// of 0 keeps the border straight along the edges. The tests append code to this text, which can
// therefore use P, events and drops.
const juce::String panelScript = R"(
const var P = Content.addPanel("P", 10, 20);
P.set("width", 100);
P.set("height", 50);
P.set("itemColour", 0xff0000ff);
P.set("itemColour2", 0xff0000ff);
P.set("textColour", 0xffff0000);
P.set("borderSize", 2);
P.set("borderRadius", 0);
var events = [];
var drops = [];
P.setMouseCallback(function(e) { events.push(e); });
P.setFileDropCallback("Drop Only", "*.wav", function(f) { drops.push(f.fileName); });
)";


juce::var global(ContentViewRig& rig, const juce::String& name)
{
    return rig.scripts.get(name);
}

// Null when the name belongs to a wrapper of another type, so the name must be that of a panel
// before the result is dereferenced.
PanelWrapper* panelWrapper(ContentViewRig& rig, const juce::String& name)
{
    return dynamic_cast<PanelWrapper*>(rig.wrapper(name));
}

/** Mouse events through the window's peer at a position inside the named widget. */
struct Mouse
{
    explicit Mouse(ContentViewRig& r) : rig(r) {}

    // Converts to the coordinates of the tile, since the peer takes positions in its window and
    // not in the widget. With the content at the tile's origin, (30, 20) inside a panel at (10,
    // 20) becomes (40, 40).
    juce::Point<float> at(juce::Component& widget, juce::Point<float> p) const
    {
        return rig.tile->getLocalPoint(&widget, p);
    }

    // JUCE derives the kind of event from the change of buttons between two calls: a button after
    // none is a press, the same button again is a drag, none after a button is a release. The
    // order of calls therefore decides what the widget sees.
    void send(juce::Point<float> inTile, juce::ModifierKeys mods)
    {
        // Time is counted here and not read from the clock, so two events stay 10 ms apart however
        // long the message loop runs between them.
        time += 10;
        // The peer gets the modifiers as an argument, but code that asks JUCE for the current ones
        // reads this static; both have to agree.
        juce::ModifierKeys::currentModifiers = mods;
        rig.tile->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inTile, mods,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time);
        // Gives asynchronous work started by this event a chance to run before the next event
        // arrives.
        pumpMessages(5);
    }

    // Parks the pointer, with no button held, far from the panels used here. The jump of a second
    // keeps the next press from counting as a double click with the last one.
    void leave()
    {
        time += 1000;
        send({ 590.0f, 390.0f }, {});
    }

    void click(juce::Component& widget, juce::Point<float> p)
    {
        send(at(widget, p), juce::ModifierKeys::leftButtonModifier);
        send(at(widget, p), {});
    }

    // Press, four equal steps, release. A drag by (40, 30) moves (10, 7.5) per step, and the last
    // step already covers the full distance, so the release adds no movement.
    void drag(juce::Component& widget, juce::Point<float> from, juce::Point<float> by)
    {
        // Converted once, before the press: the widget moves along with the mouse, and converting
        // again at each step would add its own movement to the distance.
        const auto start = at(widget, from);
        send(start, juce::ModifierKeys::leftButtonModifier);

        for (int i = 1; i <= 4; ++i)
            send(start + by * ((float) i / 4.0f), juce::ModifierKeys::leftButtonModifier);

        send(start + by, {});
    }

    // Held by reference, so the rig has to outlive the Mouse.
    ContentViewRig& rig;
    juce::int64 time = juce::Time::getMillisecondCounter();
};
} // namespace

TEST(PanelWrapper, WithoutARoutineThePanelIsTheDefaultBoxAndARoutineSetLaterReplaces)
{
    ContentViewRig rig(panelScript);
    auto* w = panelWrapper(rig, "P");
    ASSERT_NE(w, nullptr);
    auto* bp = w->getBorderPanel();
    ASSERT_NE(bp, nullptr);
    EXPECT_FALSE(bp->isUsingCustomPaintRoutine);
    EXPECT_EQ(bp->getBounds(), juce::Rectangle<int>(10, 20, 100, 50));

    // (60, 45) is the middle of the panel, 10 + 50 and 20 + 25. (10, 45) lies in its first column,
    // inside the border of 2 pixels.
    auto image = rig.snapshot();
    EXPECT_EQ(image.getPixelAt(60, 45), juce::Colour(0xff0000ff));
    EXPECT_EQ(image.getPixelAt(10, 45), juce::Colour(0xffff0000));

    // The check looks at the widget's own state, because names and values differ on the two sides:
    // itemColour2 arrives as colour2, and the text "Clicks Only" as level 2.
    struct Case
    {
        const char* property;
        juce::var value;
        std::function<bool(BorderPanel&)> holds;
    };

    // The cases run in order on one panel. "Nonsense" follows "Clicks Only", so level 0 is a real
    // change from 2. A min of 2 is expected to leave the start of the range at 0, while max moves
    // its end to 10. The colour is cast to int64 because it exceeds a signed int and juce::var has
    // no unsigned constructor.
    const Case cases[] = {
        { "itemColour2", (juce::int64) 0xff00ff00, [](BorderPanel& b) { return b.colour2 == juce::Colour(0xff00ff00); } },
        { "borderRadius", 5.0, [](BorderPanel& b) { return b.borderRadius == 5.0f; } },
        { "borderSize", 3.0, [](BorderPanel& b) { return b.borderSize == 3.0f; } },
        { "allowCallbacks", "Clicks Only", [](BorderPanel& b) { return b.getCallbackLevel() == 2; } },
        { "allowCallbacks", "Nonsense", [](BorderPanel& b) { return b.getCallbackLevel() == 0; } },
        { "tooltip", "Hello", [](BorderPanel& b) { return b.getTooltip() == "Hello"; } },
        { "opaque", true, [](BorderPanel& b) { return b.isOpaque(); } },
        { "min", 2.0, [](BorderPanel& b) { return b.getValueRange().start == 0.0; } },
        { "max", 10.0, [](BorderPanel& b) { return b.getValueRange().end == 10.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.property);
        rig.component("P")->set(c.property, c.value);
        EXPECT_TRUE(rig.waitFor([&] { return c.holds(*bp); }));
    }

    runScript(rig, "P.setPaintRoutine(function(g) { g.fillAll(0xff336699); });");
    EXPECT_TRUE(rig.waitFor([&] { return bp->isUsingCustomPaintRoutine; }));
    // The flag may turn before the routine's drawing is on screen, so the pixel has its own wait,
    // with a new snapshot at each poll.
    EXPECT_TRUE(rig.waitFor([&] { return rig.snapshot().getPixelAt(60, 45) == juce::Colour(0xff336699); }));
}

// Each level gets a fresh rig, so the count of one case cannot leak into the next. The pointer
// starts and ends outside the panel, which makes entering and leaving it part of what is counted.
TEST(PanelWrapper, MouseEventsReachTheScriptByLevelWithTheirKeys)
{
    // events is the total for the whole visit of the pointer; keys is the number of properties on
    // an event whose clicked is true.
    struct Case
    {
        const char* level;
        int events;
        int keys;
    };

    // A click: nothing, or a mouse-down and a mouse-up with the level's keys.
    const Case cases[] = { { "No Callbacks", 0, 0 }, { "Clicks Only", 2, 12 }, { "Clicks, Hover & Dragging", 4, 18 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        ContentViewRig rig(panelScript + "P.set(\"allowCallbacks\", \"" + c.level + "\");\n");
        auto* bp = panelWrapper(rig, "P")->getBorderPanel();
        Mouse mouse(rig);
        mouse.leave();
        mouse.click(*bp, { 30.0f, 20.0f });
        mouse.leave();

        // The wait ends as soon as enough events are there; the pump after it lets surplus ones
        // arrive, so the exact comparison catches too many as well as too few. For "No Callbacks"
        // the wait holds at once and the pump does the work.
        ASSERT_TRUE(rig.waitFor([&] { return global(rig, "events").size() >= c.events; }));
        pumpMessages(50);
        const auto events = global(rig, "events");
        ASSERT_EQ(events.size(), c.events);

        // Looks only at events with a true clicked, which must carry the position of the press. x
        // and y are the panel's own coordinates, 30 and 20, not those of the window.
        for (int i = 0; i < events.size(); ++i)
            if (events[i].hasProperty("clicked") && (bool) events[i]["clicked"])
            {
                EXPECT_EQ(events[i].getDynamicObject()->getProperties().size(), c.keys);
                EXPECT_EQ((int) events[i]["x"], 30);
                EXPECT_EQ((int) events[i]["y"], 20);
            }
    }
}

TEST(PanelWrapper, ADragOfAnAllowedPanelWritesXAndY)
{
    ContentViewRig rig(panelScript + "P.set(\"allowDragging\", 1);\nP.setDraggingBounds([0, 0, 300, 200]);\n");
    auto* bp = panelWrapper(rig, "P")->getBorderPanel();
    Mouse mouse(rig);
    mouse.leave();
    mouse.drag(*bp, { 20.0f, 20.0f }, { 40.0f, 30.0f });

    // From (10, 20) by (40, 30). The widget's position and the script component's x and y must
    // agree afterwards.
    EXPECT_EQ(bp->getPosition(), juce::Point<int>(50, 50));
    EXPECT_EQ((int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::x), 50);
    EXPECT_EQ((int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::y), 50);

    // Kept inside the dragging bounds.
    mouse.leave();
    mouse.drag(*bp, { 20.0f, 20.0f }, { 400.0f, 400.0f });
    // The drag asks for 450 in both directions. Bounds of 300 x 200 leave a panel of 100 x 50 no
    // further than 300 - 100 = 200 and 200 - 50 = 150.
    EXPECT_EQ((int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::x), 200);
    EXPECT_EQ((int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::y), 150);

    // Not allowed: the panel stays.
    rig.component("P")->set("allowDragging", 0);
    ASSERT_TRUE(rig.waitFor([&] { return true; }));
    // Time for the changed property to reach the widget before the drag starts.
    pumpMessages(50);
    const auto before = bp->getPosition();
    mouse.leave();
    // The panel sits at (200, 150), the far corner of its bounds, where a drag to the right or
    // down could not move it anyway. Only a drag up and to the left shows that dragging is off.
    mouse.drag(*bp, { 20.0f, 20.0f }, { -40.0f, -30.0f });
    EXPECT_EQ(bp->getPosition(), before);
}

TEST(PanelWrapper, ADragWhileAScriptHoldsTheLockWritesXAndYOnceItLetsGo)
{
    ContentViewRig rig(panelScript + "P.set(\"allowDragging\", 1);\nP.setDraggingBounds([0, 0, 300, 200]);\n");
    auto* bp = panelWrapper(rig, "P")->getBorderPanel();
    Mouse mouse(rig);
    mouse.leave();

    // Taken after the rig is built and the pointer parked, so only the drag meets the held lock.
    ScriptHoldingTheLock script(rig.scripts.mc, {});
    mouse.drag(*bp, { 20.0f, 20.0f }, { 40.0f, 30.0f });
    pumpMessages(50);

    // The widget follows the mouse at once; the script's copy waits for the lock.
    EXPECT_EQ(bp->getPosition(), juce::Point<int>(50, 50));
    // Still the x given to addPanel.
    EXPECT_EQ((int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::x), 10);

    script.letGo();
    // Both coordinates are in one condition, so a poll between the two writes does not count as
    // finished.
    EXPECT_TRUE(rig.waitFor([&] {
        return (int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::x) == 50
               && (int) rig.component("P")->getScriptObjectProperty(Content::ScriptComponent::y) == 50;
    }));
}

TEST(PanelWrapper, ChildPanelsAreChildWidgetsAndFollowAddAndRemove)
{
    ContentViewRig rig(panelScript + "const var C = P.addChildPanel();\nC.set(\"x\", 5); C.set(\"y\", 6); C.set(\"width\", 20); C.set(\"height\", 10);\n");
    auto* w = panelWrapper(rig, "P");
    ASSERT_EQ(w->getNumChildWrappers(), 1);
    // Kept through the adding and removing of D below and clicked at the end, so C must keep the
    // same widget while its sibling comes and goes.
    auto* childWidget = w->getChildWrapper(0)->getComponent();
    EXPECT_EQ(childWidget->getParentComponent(), w->getBorderPanel());
    // Relative to P, not to the content.
    EXPECT_EQ(childWidget->getBounds(), juce::Rectangle<int>(5, 6, 20, 10));

    runScript(rig, "var D = P.addChildPanel();");
    EXPECT_TRUE(rig.waitFor([&] { return w->getNumChildWrappers() == 2; }));

    runScript(rig, "D.removeFromParent();");
    EXPECT_TRUE(rig.waitFor([&] { return w->getNumChildWrappers() == 1; }));
    EXPECT_EQ(w->getBorderPanel()->getNumChildComponents(), 1); // C alone: a panel that is no popup has no close button

    // A disabled panel ignores clicks; its child still takes them.
    rig.component("P")->set("enabled", false);
    runScript(rig, "C.set(\"allowCallbacks\", \"Clicks Only\"); C.setMouseCallback(function(e) { events.push(\"child\"); });");
    ASSERT_TRUE(rig.waitFor([&] {
        // The flags start as the opposite of what is awaited, so only the answer written by the
        // call below can end the wait.
        bool self = true, children = false;
        w->getBorderPanel()->getInterceptsMouseClicks(self, children);
        return ! self && children;
    }));
    pumpMessages(50);

    Mouse mouse(rig);
    mouse.leave();
    mouse.click(*childWidget, { 5.0f, 5.0f });
    EXPECT_TRUE(rig.waitFor([&] { return global(rig, "events").size() >= 1; }));
    // P's callback pushes to the same array, but an event object; the text shows that the child's
    // callback took the click.
    EXPECT_EQ(global(rig, "events")[0].toString(), "child");
}

// The overlay's visibility tells whether the popup is open. The first round closes it from the
// script, the second from the widget's button.
TEST(PanelWrapper, AModalPopupPanelOpensInTheOverlayWhenShown)
{
    ContentViewRig rig(panelScript + "P.set(\"isPopupPanel\", true);\nP.setIsModalPopup(true);\n");
    auto& overlay = rig.view->getModalOverlay();
    EXPECT_FALSE(overlay.isVisible());

    runScript(rig, "P.showAsPopup(true);");
    EXPECT_TRUE(rig.waitFor([&] { return overlay.isVisible(); }));
    EXPECT_TRUE(panelWrapper(rig, "P")->getBorderPanel()->isVisible());

    runScript(rig, "P.closeAsPopup();");
    EXPECT_TRUE(rig.waitFor([&] { return ! overlay.isVisible(); }));

    // Closing ended the modal state; the close button of a popup panel closes it too.
    runScript(rig, "P.setIsModalPopup(true); P.showAsPopup(true);");
    ASSERT_TRUE(rig.waitFor([&] { return overlay.isVisible(); }));
    // triggerClick posts the click as a message, so the overlay closes only once the message loop
    // has run.
    panelWrapper(rig, "P")->getBorderPanel()->getCloseButton().triggerClick();
    EXPECT_TRUE(rig.waitFor([&] { return ! overlay.isVisible(); }));
}

TEST(PanelWrapper, FilmStripsCursorsAnimationsAndFileDropsReachTheWidget)
{
    // Two frames of the panel's size, 100 x 50, one above the other: yellow at offset 0, magenta
    // at offset 50.
    juce::Image strip(juce::Image::ARGB, 100, 100, true);
    strip.clear({ 0, 0, 100, 50 }, juce::Colours::yellow);
    strip.clear({ 0, 50, 100, 50 }, juce::Colours::magenta);

    ContentViewRig rig(panelScript);
    const auto reference = rig.scripts.mc.addImage("strip.png", strip);
    auto* bp = panelWrapper(rig, "P")->getBorderPanel();

    // The lower frame is asked for first, since a widget that ignored the offset would show the
    // upper one.
    runScript(rig, "P.loadImage(\"" + reference + "\", \"strip\"); P.setImage(\"strip\", 0, 50);");
    EXPECT_TRUE(rig.waitFor([&] { return rig.snapshot().getPixelAt(60, 45) == juce::Colours::magenta; }));
    runScript(rig, "P.setImage(\"strip\", 0, 0);");
    EXPECT_TRUE(rig.waitFor([&] { return rig.snapshot().getPixelAt(60, 45) == juce::Colours::yellow; }));

    struct Case
    {
        const char* call;
        std::function<bool(const juce::MouseCursor&)> holds;
    };

    // The order matters for the last case: a cursor drawn from a path has no standard type to
    // compare with, so the check is that it is neither the normal cursor nor the crosshair left by
    // the case before.
    const Case cases[] = {
        { "P.setMouseCursor(\"PointingHandCursor\", 0, [0, 0]);", [](const juce::MouseCursor& c) { return c == juce::MouseCursor::PointingHandCursor; } },
        { "P.setMouseCursor(\"CrosshairCursor\", 0, [0, 0]);", [](const juce::MouseCursor& c) { return c == juce::MouseCursor::CrosshairCursor; } },
        { "var path = Content.createPath(); path.addRectangle([0, 0, 1, 1]); P.setMouseCursor(path, 0xffffffff, [0.5, 0.5]);",
          [](const juce::MouseCursor& c) { return c != juce::MouseCursor::CrosshairCursor && c != juce::MouseCursor::NormalCursor; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        runScript(rig, c.call);
        EXPECT_TRUE(rig.waitFor([&] { return c.holds(bp->getMouseCursor()); }));
    }

    // Set as a property of the engine's root object, so the script can name the encoded animation
    // without having it quoted into its source.
    rig.scripts.processor->getScriptEngine()->getRootObject()->setProperty("lottie", CompressedText::encode(redSquareLottie()));
    runScript(rig, "P.setAnimation(lottie);");
    EXPECT_TRUE(rig.waitFor([&] { return bp->animation.get() != nullptr; }));
    // The animation object can exist before its first frame is drawn, hence a second wait for the
    // pixel.
    EXPECT_TRUE(rig.waitFor([&] { return rig.snapshot().getPixelAt(60, 45) == juce::Colours::red; }));
    runScript(rig, "P.setAnimation(\"\");");
    EXPECT_TRUE(rig.waitFor([&] { return bp->animation.get() == nullptr; }));

    // A dropped file reaches the file-drop callback.
    EXPECT_TRUE(bp->isInterestedInFileDrag({ "/x/a.wav" }));
    // Called directly in place of a system drag. The file is never created here, only its path
    // matters, and the drop position is not checked.
    bp->filesDropped({ "/x/a.wav" }, 3, 4);
    EXPECT_TRUE(rig.waitFor([&] { return global(rig, "drops").size() == 1; }));
    EXPECT_EQ(global(rig, "drops")[0].toString(), "/x/a.wav");
}

TEST(PanelWrapper, KeyPressesOnAFocusedPanelReachItsKeyCallback)
{
    // Turns each event into one short text, so that the whole sequence can be compared as a single
    // string.
    ContentViewRig rig(panelScript + "var keys = [];\nP.setKeyPressCallback(function(k) { keys.push(k.isFocusChange ? \"focus \" + k.hasFocus : k.character + \" \" + k.specialKey); return true; });\n");
    auto* bp = panelWrapper(rig, "P")->getBorderPanel();
    // JUCE gives keyboard focus only inside a window that is itself focused, so the window comes
    // to the front before the panel asks for focus.
    rig.tile->toFront(true);
    bp->grabKeyboardFocus();
    ASSERT_TRUE(rig.waitFor([&] { return bp->hasKeyboardFocus(false); }));

    // The peer hands a key to whichever component has the focus, which is why the wait above must
    // have succeeded.
    rig.tile->getPeer()->handleKeyPress(juce::KeyPress('a', {}, 'a'));
    rig.tile->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::leftKey));
    pumpMessages(20);

    const auto keys = rig.scripts.get("keys");
    juce::StringArray seen;

    for (int i = 0; i < keys.size(); ++i)
        seen.add(keys[i].toString());

    // Booleans join texts as 0 and 1; the focus change is reported when the focus listener hears it.
    seen.removeString("focus 1");
    // The letter gives "a 0". The arrow key has no character, so its text is an empty string, a
    // space and 1.
    EXPECT_EQ(seen.joinIntoString("|"), "a 0| 1");
}

TEST(PanelWrapper, APopupPanelIsShownOnlyWhileItIsOpen)
{
    ContentViewRig rig(panelScript + "P.set(\"isPopupPanel\", true);\n");
    auto* bp = panelWrapper(rig, "P")->getBorderPanel();
    EXPECT_TRUE(bp->isPopupPanel);

    struct Case
    {
        const char* call;
        bool shown;
    };

    for (const auto& c : { Case { "P.showAsPopup(false);", true }, Case { "P.closeAsPopup();", false }, Case { "P.showAsPopup(true);", true } })
    {
        SCOPED_TRACE(c.call);
        runScript(rig, c.call);
        EXPECT_TRUE(rig.waitFor([&] { return bp->isVisible() == c.shown; }));
        // Without setIsModalPopup the panel shows in its own place and the overlay stays closed,
        // whichever argument showAsPopup gets.
        EXPECT_FALSE(rig.view->getModalOverlay().isVisible());
    }
}

TEST(PanelWrapper, TimersTickUntilStoppedAndAnIntervalOfZeroStopsThem)
{
    ContentViewRig rig(panelScript + "var ticks = 0;\nP.setTimerCallback(function() { ticks++; });\n");
    auto* panel = dynamic_cast<Content::ScriptPanel*>(rig.component("P"));

    struct Case
    {
        const char* call;
        bool runs;
    };

    // One panel goes through all the cases, and a start comes before each stop, so each stop has a
    // running timer to end. An interval of -5 must act like 0.
    for (const auto& c : { Case { "P.startTimer(20);", true }, Case { "P.stopTimer();", false }, Case { "P.startTimer(20);", true },
                           Case { "P.startTimer(0);", false }, Case { "P.startTimer(30);", true }, Case { "P.startTimer(-5);", false } })
    {
        SCOPED_TRACE(c.call);
        runScript(rig, c.call);
        // Checked without a wait: starting and stopping must take effect within the script call
        // itself.
        EXPECT_EQ(panel->isTimerRunning(), c.runs);

        const int before = (int) rig.scripts.get("ticks");

        // Three further ticks show that the timer repeats and does not fire just once.
        if (c.runs)
            EXPECT_TRUE(rig.waitFor([&] { return (int) rig.scripts.get("ticks") >= before + 3; }));
        else
        {
            // At least five intervals of the timers used here, which run at 20 and 30 ms.
            pumpMessages(150);
            // A tick already queued may still arrive; no more after it.
            EXPECT_LE((int) rig.scripts.get("ticks"), before + 1);
        }
    }
}

TEST(PanelWrapper, TheBorderPanelIsBoundToItsAttributeAndShowsItsMacro)
{
    ContentViewRig rig(panelScript);
    auto* bp = panelWrapper(rig, "P")->getBorderPanel();
    // The component's index in the content doubles as the attribute index on the processor, and
    // the macro below is connected through it.
    const int index = rig.content().getComponentIndex("P");
    EXPECT_EQ(bp->getBoundProcessor(), rig.scripts.processor);
    EXPECT_EQ(bp->getAttributeIndex(), index);
    EXPECT_EQ(bp->getParameterName(), "P");

    auto* macros = rig.scripts.mc.getMacroChain();
    ASSERT_NE(macros, nullptr);
    // The synchronous notification lets the widget be checked right after the call, with no wait.
    macros->getMacroControlData(4)->addParameter(rig.scripts.processor, index, "P", { 0.0, 1.0 }, false, false,
                                                  juce::sendNotificationSync);
    EXPECT_EQ(bp->getConnectedMacro(), 4);
    // Macros are counted from 0 in the code and from 1 on the badge, so macro 4 shows a 5.
    EXPECT_EQ(bp->getMacroBadge().getNumber(), 5);
    EXPECT_EQ(bp->getMacroBadge().getParentComponent(), bp);

    // An automation id with no custom slot behind it drops the badge; the empty id finds it again.
    for (auto [id, macro] : { std::pair<const char*, int> { "Cutoff", -1 }, { "", 4 } })
    {
        rig.component("P")->set("automationID", id);
        // Lets the property change leave the dispatcher's queue before the widget is read.
        rig.waitFor([&] { return rig.content().getUpdateDispatcher().getNumQueuedRequests() == 0; });
        pumpMessages(100);
        // The init capture copies id into an ordinary variable, because a lambda cannot portably
        // capture a structured binding before C++20.
        EXPECT_TRUE(rig.waitFor([&, id = id] { return bp->getAutomationSlotId() == id; })) << id;
        EXPECT_EQ(bp->getConnectedMacro(), macro) << id;
        EXPECT_EQ(bp->getMacroBadge().isVisible(), macro >= 0) << id;
    }
}

TEST(PanelWrapper, WidgetsInsideAPanelTakeItsCursorAndOthersKeepTheirOwn)
{
    ContentViewRig rig(panelScript + R"(
P.setMouseCursor("CrosshairCursor", 0, [0, 0]);
const var Inner = Content.addKnob("Inner", 5, 5);
Inner.set("parentComponent", "P");
const var Outer = Content.addKnob("Outer", 300, 5);
)");

    struct Case
    {
        const char* name;
        bool found;
        juce::MouseCursor::StandardCursorType cursor;
    };

    // Inner has P as its parent and sets no cursor of its own, so it must get P's crosshair. Outer
    // lies outside P: the search finds nothing and the widget keeps the normal cursor.
    for (auto c : { Case { "P", true, juce::MouseCursor::CrosshairCursor }, Case { "Inner", true, juce::MouseCursor::CrosshairCursor },
                    Case { "Outer", false, juce::MouseCursor::NormalCursor } })
    {
        SCOPED_TRACE(c.name);
        juce::MouseCursor found;
        EXPECT_EQ(ScriptCreatedComponentWrapper::findMouseCursor(rig.component(c.name), found), c.found);
        ASSERT_NE(rig.widget(c.name), nullptr);
        EXPECT_TRUE(rig.waitFor([&] { return rig.widget(c.name)->getMouseCursor() == c.cursor; }));
    }

    // A path icon outranks the standard cursor; a path that draws nothing does not.
    auto* panel = dynamic_cast<Content::ScriptPanel*>(rig.component("P"));
    runScript(rig, "var empty = Content.createPath(); P.setMouseCursor(empty, 0xffffffff, [0.5, 0.5]);");
    // The colour serves as the sign that the call has arrived: the earlier call passed 0, this one
    // passes white, and the next one green.
    EXPECT_TRUE(rig.waitFor([&] { return panel->getCursorState().colour == juce::Colours::white; }));
    juce::MouseCursor fromEmpty;
    ASSERT_TRUE(ScriptCreatedComponentWrapper::findMouseCursor(panel, fromEmpty));
    EXPECT_TRUE(fromEmpty == juce::MouseCursor::CrosshairCursor);

    runScript(rig, "var icon = Content.createPath(); icon.addRectangle([0, 0, 1, 1]); P.setMouseCursor(icon, 0xff00ff00, [0.5, 0.5]);");
    EXPECT_TRUE(rig.waitFor([&] { return panel->getCursorState().colour == juce::Colour(0xff00ff00); }));
    juce::MouseCursor fromIcon;
    ASSERT_TRUE(ScriptCreatedComponentWrapper::findMouseCursor(panel, fromIcon));
    EXPECT_TRUE(fromIcon != juce::MouseCursor::CrosshairCursor && fromIcon != juce::MouseCursor::NormalCursor);
}

TEST(PanelWrapper, LoadImageTakesPicturesFromTheProductAndFromAnExpansion)
{
    juce::Image green(juce::Image::ARGB, 100, 50, true), cyan(juce::Image::ARGB, 100, 50, true);
    green.clear(green.getBounds(), juce::Colours::lime);
    cyan.clear(cyan.getBounds(), juce::Colours::cyan);

    ContentViewRig rig(panelScript);
    const auto fromProduct = rig.scripts.mc.addImage("green.png", green);
    const auto fromExpansion = rig.scripts.mc.addExpansionImage("Strings", "cyan.png", cyan);
    ASSERT_NE(rig.scripts.mc.expansions.getExpansionFromName("Strings"), nullptr);

    struct Case
    {
        juce::String reference;
        juce::Colour shown;
    };

    // Both pictures are loaded under the name "pic", so the second load also has to replace the
    // first.
    for (const auto& c : { Case { fromProduct, juce::Colours::lime }, Case { fromExpansion, juce::Colours::cyan } })
    {
        SCOPED_TRACE(c.reference);
        runScript(rig, "P.loadImage(\"" + c.reference + "\", \"pic\"); P.setImage(\"pic\", 0, 0);");
        EXPECT_TRUE(rig.waitFor([&] { return rig.snapshot().getPixelAt(60, 45) == c.shown; }));
    }
}
