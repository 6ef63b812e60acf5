/*
 * Runs small scripts in a rig with a live content view and compares the widgets it builds with the
 * script components behind them. A property change travels from the component through the
 * content's update dispatcher to a wrapper, which applies it to its widget on a later tick, so the
 * tests poll with a timeout instead of checking at once. A recompile or a rebuild replaces the
 * wrappers, which is why widgets are looked up again by name afterwards. The later tests cover
 * overlays, screenshots, text inputs, focus, the loss of the processor and the script lock that
 * view and script threads share.
 */
#include "scripting_gui/ContentViewRig.h"

#include "controller/LockFreeDispatcher.h"
#include "scripting/view/ValuePopup.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Tests append their own lines to this script and rely on its numbers. K is created before P, its
// parent, so a view that builds in list order meets the child first. L starts disabled and H
// hidden, which gives the tests a state to switch from. K and H set no size of their own and get
// their defaults.
const juce::String layoutScript = R"(
const var K = Content.addKnob("K", 5, 6);
const var P = Content.addPanel("P", 10, 20);
P.set("width", 200);
P.set("height", 100);
K.set("parentComponent", "P");
const var B = Content.addButton("B", 5, 6);
B.set("parentComponent", "P");
B.set("width", 60);
B.set("height", 30);
const var L = Content.addLabel("L", 300, 40);
L.set("width", 90);
L.set("height", 25);
L.set("enabled", false);
const var H = Content.addPanel("H", 300, 200);
H.set("visible", false);
)";

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}
} // namespace

TEST(ScriptContentView, EveryComponentIsItsWidgetAtItsBoundsInsideItsParentsWidget)
{
    ContentViewRig rig(layoutScript);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
        const char* parent; // empty: the view itself
        bool visible, enabled;
    };

    const Case cases[] = {
        // Listed before its parent: placed in the view, moved by the refresh that follows.
        { "K", { 5, 6, 128, 48 }, "P", true, true },
        { "P", { 10, 20, 200, 100 }, "", true, true },
        { "B", { 5, 6, 60, 30 }, "P", true, true },
        { "L", { 300, 40, 90, 25 }, "", true, false },
        { "H", { 300, 200, 100, 50 }, "", false, true },
    };

    // Nested and hidden components count too: each one has a wrapper of its own, whatever its
    // parent or visibility.
    ASSERT_EQ(rig.view->getNumWrappers(), rig.content().getNumComponents());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* w = rig.widget(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getComponentID(), juce::String(c.name));
        // Bounds are relative to the parent widget, as the script's positions are. B at 5, 6
        // inside P at 10, 20 therefore appears at 15, 26 in the view.
        EXPECT_EQ(w->getBounds(), rig.component(c.name)->getPosition());
        EXPECT_EQ(w->getBounds().getPosition(), c.bounds.getPosition());
        EXPECT_EQ(w->getParentComponent(), juce::String(c.parent).isEmpty() ? rig.view.get() : rig.widget(c.parent));
        EXPECT_EQ(w->isVisible(), c.visible);
        EXPECT_EQ(w->isEnabled(), c.enabled);
        // The lookup has to work backwards as well, from the widget to the very component that it
        // stands for.
        EXPECT_EQ(rig.view->findScriptComponentForWidget(w), rig.component(c.name));
    }

    EXPECT_EQ(rig.view->getWidgetForScriptComponent(nullptr), nullptr);
}

TEST(ScriptContentView, WidgetsFollowTheirPropertiesAsynchronously)
{
    ContentViewRig rig(layoutScript);

    struct Case
    {
        const char* name;
        const char* property;
        juce::var value;
        // Must be false right after the property is set and true once the update has arrived, so
        // it tests the widget and not the script component.
        std::function<bool(ContentViewRig&)> holds;
    };

    // The rows share one rig and run in order, and each has to change what the rows before it left
    // behind. Setting L visible, for instance, proves something only because the row above has
    // just hidden it.
    const Case cases[] = {
        { "L", "x", 33, [](ContentViewRig& r) { return r.widget("L")->getX() == 33; } },
        { "L", "height", 41, [](ContentViewRig& r) { return r.widget("L")->getHeight() == 41; } },
        { "L", "visible", false, [](ContentViewRig& r) { return ! r.widget("L")->isVisible(); } },
        { "L", "visible", true, [](ContentViewRig& r) { return r.widget("L")->isVisible(); } },
        { "L", "enabled", true, [](ContentViewRig& r) { return r.widget("L")->isEnabled(); } },
        { "B", "enabled", false, [](ContentViewRig& r) { return ! r.widget("B")->isEnabled(); } },
        { "L", "parentComponent", "P", [](ContentViewRig& r) { return r.widget("L")->getParentComponent() == r.widget("P"); } },
        { "B", "parentComponent", "", [](ContentViewRig& r) { return r.widget("B")->getParentComponent() == r.view.get(); } },
        { "H", "visible", true, [](ContentViewRig& r) { return r.widget("H")->isVisible(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + "." + c.property);
        rig.component(c.name)->set(c.property, c.value);
        // No messages are pumped between set() and this check, so a widget that already shows the
        // new value was changed directly by the setter.
        EXPECT_FALSE(c.holds(rig)) << "applied at once, not through the dispatcher";
        EXPECT_TRUE(rig.waitFor([&] { return c.holds(rig); }));
    }

    // Moved widgets keep their rectangle in the new parent.
    EXPECT_EQ(rig.widget("L")->getBounds(), rig.component("L")->getPosition());
    // The numbers stay the same but their origin does not: B stood at 15, 26 of the view while
    // inside P and now stands at 5, 6.
    EXPECT_EQ(rig.widget("B")->getBounds(), juce::Rectangle<int>(5, 6, 60, 30));
}

TEST(ScriptContentView, AThousandChangesInOneCallbackReachTheWidgetAsOneUpdate)
{
    ContentViewRig rig(layoutScript);
    auto* wrapper = rig.wrapper("L");
    // Updates still queued from building the content would be counted with the loop's own, so the
    // queue has to be empty before the count is taken.
    ASSERT_TRUE(rig.waitFor([&] { return rig.content().getUpdateDispatcher().getNumQueuedRequests() == 0; }));
    const int before = wrapper->getNumAsyncPropertyUpdates();

    for (int i = 1; i <= 1000; ++i)
        rig.component("L")->set("x", i);

    ASSERT_TRUE(rig.waitFor([&] { return rig.widget("L")->getX() == 1000; }));
    // The wait above ends with the first update that shows 1000. The extra time lets a surplus
    // second update arrive and be counted.
    pumpMessages(100);
    EXPECT_EQ(wrapper->getNumAsyncPropertyUpdates() - before, 1);
}

TEST(ScriptContentView, AThousandChangesInOneScriptCallbackMakeOneWidgetUpdate)
{
    // The second argument is the body of the control callback. "done" is set after the loop, so
    // the test can tell that the callback has run through on its own thread.
    ContentViewRig rig(layoutScript + "reg i = 0;\nvar done = false;\n",
                       "if (number == B && value == 1) { for (i = 1; i <= 1000; i++) L.set(\"x\", i); done = true; }");
    auto* wrapper = rig.wrapper("L");
    pumpMessages(100);
    const int before = wrapper->getNumAsyncPropertyUpdates();

    // The dispatcher holds its tick while the callback runs on the scripting thread, so that a
    // tick in the middle of the loop (a second update, which is right) cannot make this flaky.
    auto& dispatcher = rig.content().getUpdateDispatcher();
    dispatcher.setSuspended(true);
    // The value 1.0 meets the "value == 1" condition in the script; B is only the trigger, and L
    // is the component that changes.
    rig.scripts.processor->controlCallback(rig.component("B"), 1.0);
    ASSERT_TRUE(rig.waitFor([&] { return (bool) rig.scripts.get("done"); }));
    // The callback has finished and the component's x is already 1000, but the widget still has
    // the 300 of the layout.
    EXPECT_EQ(rig.widget("L")->getX(), 300) << "nothing before the tick";
    dispatcher.setSuspended(false);

    ASSERT_TRUE(rig.waitFor([&] { return rig.widget("L")->getX() == 1000; }));
    pumpMessages(100);
    EXPECT_EQ(wrapper->getNumAsyncPropertyUpdates() - before, 1);
}

TEST(ScriptContentView, ARecompileRebuildsEveryWrapper)
{
    ContentViewRig rig(layoutScript);
    const int rebuilds = rig.view->getNumRebuilds();

    rig.compile(layoutScript + "const var N = Content.addButton(\"N\", 400, 300);");
    ASSERT_TRUE(rig.waitFor([&] { return rig.view->getNumRebuilds() > rebuilds; }));
    // The wait accepts any higher number, so this separate check is what shows that one compile
    // causes one rebuild and not several.
    EXPECT_EQ(rig.view->getNumRebuilds(), rebuilds + 1);

    ASSERT_EQ(rig.view->getNumWrappers(), rig.content().getNumComponents());

    for (int i = 0; i < rig.content().getNumComponents(); ++i)
    {
        auto* sc = rig.content().getComponentAtIndex(i);
        // Wrappers stand in the order of the components, so the same index leads to both. A
        // wrapper left from before the compile would point to an old component.
        EXPECT_EQ(rig.view->getWrapper(i)->getScriptComponent(), sc);
        EXPECT_EQ(rig.view->getWrapper(i)->getComponent()->getBounds(), sc->getPosition());
    }

    EXPECT_EQ(rig.widget("N")->getParentComponent(), rig.view.get());
}

TEST(ScriptContentView, AfterARecompileEachChangeReachesTheNewWidgetOfItsComponentOnly)
{
    ContentViewRig rig(layoutScript);
    const int rebuilds = rig.view->getNumRebuilds();
    rig.compile(layoutScript + "const var N = Content.addButton(\"N\", 400, 300);");
    // Widgets fetched before the rebuild has run would belong to the old wrappers, so nothing is
    // looked up or changed until then.
    ASSERT_TRUE(rig.waitFor([&] { return rig.view->getNumRebuilds() > rebuilds; }));

    // Changes of several components in one tick, a nested one among them: each lands on its own widget.
    const auto otherBounds = rig.widget("L")->getBounds();
    rig.component("N")->set("x", 420);
    rig.component("B")->set("y", 9);
    rig.component("H")->set("visible", true);

    // All three conditions are polled together, since the test does not depend on which widget is
    // updated first.
    ASSERT_TRUE(rig.waitFor([&] { return rig.widget("N")->getX() == 420 && rig.widget("B")->getY() == 9 && rig.widget("H")->isVisible(); }));
    EXPECT_EQ(rig.widget("B")->getParentComponent(), rig.widget("P")) << "the nested widget stays in its parent";
    EXPECT_EQ(rig.widget("L")->getBounds(), otherBounds) << "no other widget moved";
    EXPECT_EQ(rig.widget("N")->getY(), 300);
}

TEST(ScriptContentView, AnEmptyContentPaintsTheBackgroundAndARebuildDimsItWithItsNotice)
{
    ContentViewRig rig("");
    ASSERT_EQ(rig.view->getNumWrappers(), 0);

    auto image = rig.snapshot();
    EXPECT_EQ(pixel(image, 3, 3), juce::Colour(0xff252525));
    // This is the middle of the view, where the notice appears during a rebuild, so it has to be
    // plain background beforehand.
    EXPECT_EQ(pixel(image, 300, 200), juce::Colour(0xff252525));

    rig.view->contentRebuildStateChanged(true);
    image = rig.snapshot();

    // 0xcc000000 over 0xff252525: 20 % of 0x25 is left.
    const auto dimmed = juce::Colour(0xff252525).overlaidWith(juce::Colour(0xcc000000));
    // The channel value 0x25 is 37, and a fifth of that is about 7. The comparison has a tolerance
    // because blending rounds.
    EXPECT_TRUE(closeTo(pixel(image, 3, 3), dimmed)) << pixel(image, 3, 3).toString();

    // The notice is white and centred: the bright pixels lie symmetric about the middle.
    juce::Rectangle<int> bright;

    // Collects the bounds of all bright pixels. The dimmed background has a brightness of about
    // 0.03, far below the 0.9 limit, so only the text is caught.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixel(image, x, y).getBrightness() > 0.9f)
                bright = bright.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : bright.getUnion({ x, y, 1, 1 });

    ASSERT_FALSE(bright.isEmpty());
    EXPECT_LE(bright.getHeight(), 20);
    // Two pixels of play, because the ink of the letters is rarely as symmetric as the box that
    // the text is centred in.
    EXPECT_NEAR(bright.getCentreX(), image.getWidth() / 2, 2);
    EXPECT_NEAR(bright.getCentreY(), image.getHeight() / 2, 2);

    rig.view->contentRebuildStateChanged(false);
    EXPECT_EQ(pixel(rig.snapshot(), 300, 200), juce::Colour(0xff252525));
}

TEST(ScriptContentView, TheContentTellsItsViewsWhenARebuildStartsAndEnds)
{
    ContentViewRig rig(layoutScript);
    const int rebuilds = rig.view->getNumRebuilds();

    // Called directly, this runs to its end before it returns, so the checks below need no
    // waiting. The view must have heard the end as well as the start, or it would still count as
    // rebuilding.
    rig.content().rebuildComponentsFromPropertyTree();

    EXPECT_FALSE(rig.view->isRebuilding());
    EXPECT_EQ(rig.view->getNumRebuilds(), rebuilds + 1);
    EXPECT_EQ(rig.view->getNumWrappers(), rig.content().getNumComponents());
    EXPECT_EQ(rig.widget("K")->getParentComponent(), rig.widget("P"));
}

TEST(ScriptContentView, AModalPanelSitsOnADimmingOverlayUntilAClickOnIt)
{
    ContentViewRig rig(layoutScript);
    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(rig.component("P"));
    ASSERT_NE(panel, nullptr);

    // One call has to keep three things in step: the overlay in the view, the modal flag of the
    // panel and the content's list of open popups. The click further down must undo all three.
    rig.view->setModalPopup(rig.wrapper("P"), true);

    auto& overlay = rig.view->getModalOverlay();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), rig.view->getLocalBounds());
    EXPECT_TRUE(panel->isPopupModal());
    ASSERT_EQ(rig.content().getOpenPopups().size(), 1);
    EXPECT_EQ(rig.content().getOpenPopups()[0].get(), panel);

    // The panel's widget is in front of the overlay.
    EXPECT_GT(rig.view->getIndexOfChildComponent(rig.widget("P")), rig.view->getIndexOfChildComponent(&overlay));

    const auto image = rig.snapshot();
    const auto dimmed = juce::Colour(0xff252525).overlaidWith(juce::Colour(0x99000000));
    // No visible component covers 500, 350, so only background and overlay mix here. 0x99 is 60 %
    // opaque, which leaves 40 % of 37, about 15.
    EXPECT_TRUE(closeTo(pixel(image, 500, 350), dimmed)) << pixel(image, 500, 350).toString();

    // The event is built by hand and given straight to the overlay, so the test depends neither on
    // a real pointer nor on hit testing.
    overlay.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { 500.0f, 350.0f },
                                       juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay,
                                       &overlay, juce::Time::getCurrentTime(), { 500.0f, 350.0f },
                                       juce::Time::getCurrentTime(), 1, false));

    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(panel->isPopupModal());
    EXPECT_EQ(rig.content().getOpenPopups().size(), 0);
    EXPECT_EQ(pixel(rig.snapshot(), 500, 350), juce::Colour(0xff252525));
}

TEST(ScriptContentView, AScreenshotRequestWritesAPngOfTheContent)
{
    ContentViewRig rig(layoutScript);
    juce::TemporaryFile folderHolder;
    // Only the unique path of the temporary file is used, and a folder is made there. Its contents
    // have to be deleted explicitly at the end of the test.
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());

    rig.content().getServices().createScreenshot({ 400.0f, 300.0f, 100.0f, 50.0f }, folder, "shot");
    const auto target = folder.getChildFile("shot.png");
    // The request returns before the picture is written. The file's name is the given name plus
    // ".png".
    ASSERT_TRUE(rig.waitFor([&] { return target.existsAsFile(); }));

    auto image = juce::ImageFileFormat::loadFrom(target);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 100);
    EXPECT_EQ(image.getHeight(), 50);
    // Pixel 10, 10 of the picture is 410, 310 of the content, where no component stands. The
    // picture therefore starts at the corner of the area and not at that of the view.
    EXPECT_EQ(image.getPixelAt(10, 10), juce::Colour(0xff252525));

    // An area that leaves the content is clipped to it.
    EXPECT_TRUE(rig.view->writeScreenshot(target, { 550.0f, 350.0f, 100.0f, 100.0f }).wasOk());
    image = juce::ImageFileFormat::loadFrom(target);
    EXPECT_EQ(image.getWidth(), 50);
    EXPECT_EQ(image.getHeight(), 50);
    folder.deleteRecursively();
}

TEST(ScriptContentView, AFailedScreenshotKeepsThePreviousFile)
{
    ContentViewRig rig("");
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());

    const auto target = folder.getChildFile("old.png");
    ASSERT_TRUE(target.replaceWithText("previous"));

    // Nothing to render: the old file stays as it was.
    EXPECT_TRUE(rig.view->writeScreenshot(target, { 700.0f, 500.0f, 10.0f, 10.0f }).failed());
    EXPECT_EQ(target.loadFileAsString(), "previous");

    // A target that cannot be replaced (a folder) is left alone and no temporary file stays.
    const auto blocked = folder.getChildFile("blocked.png");
    ASSERT_TRUE(blocked.createDirectory());
    // The file inside keeps the folder from being empty, since an empty folder could simply be
    // deleted to make room for the picture.
    ASSERT_TRUE(blocked.getChildFile("keep").replaceWithText("x"));
    EXPECT_TRUE(rig.view->writeScreenshot(blocked, { 0.0f, 0.0f, 10.0f, 10.0f }).failed());
    EXPECT_TRUE(blocked.getChildFile("keep").existsAsFile());
    // The two entries are old.png and blocked.png. The count does not go into subfolders, so a
    // leftover temporary file beside them would make it three.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);

    // Asked by the script, the failure reaches the console.
    rig.content().getServices().createScreenshot({ 0.0f, 0.0f, 10.0f, 10.0f }, folder, "blocked");
    auto& console = rig.scripts.mc.getConsoleHandler();
    // Console messages wait in a queue until they are drained, so each poll drains first and then
    // searches the lines for the failure.
    EXPECT_TRUE(rig.waitFor([&] {
        console.drainQueue();
        for (const auto& line : console.getConsoleLines())
            if (line.contains("Screenshot: "))
                return true;
        return false;
    }));
    EXPECT_TRUE(blocked.isDirectory());
    folder.deleteRecursively();
}

namespace
{
// Stands in for a real text editor: it opens nothing and only notes which widget it was shown on
// and how often.
struct RecordingTextInput : public ScriptingApi::Content::TextInputDataBase
{
    explicit RecordingTextInput(const juce::String& parent) : TextInputDataBase(parent) {}
    void show(juce::Component* h) override
    {
        host = h;
        ++shows;
    }

    juce::Component* host = nullptr;
    int shows = 0;
};
} // namespace

TEST(ScriptContentView, TextInputsAreShownOnceOnTheWidgetTheyName)
{
    ContentViewRig rig(layoutScript);
    auto& broadcaster = rig.content().getServices().textInputBroadcaster;

    struct Case
    {
        const char* parent;
        const char* expectedHost; // empty: the view
    };

    // A name that matches no component is treated like an empty one, and the input then lands on
    // the view itself.
    const Case cases[] = { { "B", "B" }, { "P", "P" }, { "", "" }, { "Unknown", "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parent);
        // The test holds its own reference, so the input can be examined after the asynchronous
        // message has let go of it.
        juce::ReferenceCountedObjectPtr<RecordingTextInput> input = new RecordingTextInput(c.parent);
        broadcaster.sendMessage(juce::sendNotificationAsync, input);
        ASSERT_TRUE(rig.waitFor([&] { return input->shows > 0; }));
        EXPECT_EQ(input->host, juce::String(c.expectedHost).isEmpty() ? rig.view.get() : rig.widget(c.expectedHost));
        EXPECT_EQ(rig.view->getCurrentTextInput(), input.get());

        // Announced again (a late listener, a repeated message): not shown twice.
        broadcaster.sendMessage(juce::sendNotificationAsync, input);
        // That something does not happen cannot be polled for, so the second message gets a fixed
        // time to arrive.
        pumpMessages(60);
        EXPECT_EQ(input->shows, 1);
    }
}

TEST(ScriptContentView, WidgetsFollowTheZLevelAndFadeRequests)
{
    ContentViewRig rig(layoutScript);
    auto* b = rig.component("B");
    auto* widget = rig.widget("B");
    auto* parent = widget->getParentComponent();
    // Becomes null if K's widget is deleted. The check at the end of the test thus shows that
    // requests for B left its sibling in place and rebuilt nothing.
    const juce::Component::SafePointer<juce::Component> k(rig.widget("K"));

    b->setZLevel("AlwaysOnTop");
    ASSERT_TRUE(rig.waitFor([&] { return widget->isAlwaysOnTop(); }));

    // "Default" after "AlwaysOnTop" clears it and keeps the order.
    const int place = parent->getIndexOfChildComponent(widget);
    b->setZLevel("Default");
    ASSERT_TRUE(rig.waitFor([&] { return ! widget->isAlwaysOnTop(); }));
    EXPECT_EQ(parent->getIndexOfChildComponent(widget), place);

    b->setZLevel("Back");
    // Index 0 is the rearmost child and the highest index the front one. B shares P with K, so the
    // two places differ.
    ASSERT_TRUE(rig.waitFor([&] { return parent->getIndexOfChildComponent(widget) == 0; }));
    b->setZLevel("Front");
    ASSERT_TRUE(rig.waitFor([&] { return parent->getIndexOfChildComponent(widget) == parent->getNumChildComponents() - 1; }));

    // A fade-out of 0 ms hides at once; a fade-in shows again.
    b->fadeComponent(false, 0);
    ASSERT_TRUE(rig.waitFor([&] { return ! widget->isVisible(); }));
    b->fadeComponent(true, 50);
    // Visibility alone could be reached at the start of the fade, so the alpha value is awaited
    // too.
    EXPECT_TRUE(rig.waitFor([&] { return widget->isVisible() && widget->getAlpha() > 0.99f; }));
    EXPECT_NE(k.getComponent(), nullptr);
}

TEST(ScriptContentView, AHiddenWidgetKeepsItsEnablementUntilShown)
{
    ContentViewRig rig(layoutScript);
    auto* h = rig.component("H");
    auto* widget = rig.widget("H");
    ASSERT_FALSE(widget->isVisible());
    ASSERT_TRUE(widget->isEnabled());

    h->set("enabled", false);
    pumpMessages(100);
    // The property has changed but the widget has not. The new state is picked up when the widget
    // is shown, as the check after the next wait proves.
    EXPECT_TRUE(widget->isEnabled()) << "enablement applies to visible widgets only";

    h->set("visible", true);
    ASSERT_TRUE(rig.waitFor([&] { return widget->isVisible(); }));
    EXPECT_FALSE(widget->isEnabled());

    // Both start as the opposite of what is expected, so the checks pass only if the call really
    // wrote them. Children still take clicks, which keeps widgets nested in a disabled panel
    // usable.
    bool self = true, children = false;
    widget->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self) << "a disabled widget lets clicks through";
    EXPECT_TRUE(children);
}

TEST(ScriptContentView, TheViewOutlivesItsProcessorQuietly)
{
    ContentViewRig rig(layoutScript);
    ASSERT_EQ(rig.view->getNumWrappers(), rig.content().getNumComponents());

    // As a module tree that drops the processor does: the delete message, then the removal.
    rig.scripts.processor->sendDeleteMessage();
    rig.scripts.synth->getMidiChain()->getHandler()->remove(rig.scripts.processor, true);
    // The handler has deleted the processor, so the rig's pointer is cleared before anything can
    // follow it.
    rig.scripts.processor = nullptr;

    // No messages are pumped before these checks: the view must drop its wrappers and its pointers
    // during the removal itself, not on a later tick.
    EXPECT_EQ(rig.view->getNumWrappers(), 0);
    EXPECT_EQ(rig.view->getScriptProcessor(), nullptr);
    EXPECT_EQ(rig.view->getContent(), nullptr);

    // Late requests find nothing to do.
    rig.view->contentWasRebuilt();
    rig.view->refreshAllComponents();
    rig.view->setSize(300, 200);
    pumpMessages(100);
    EXPECT_EQ(rig.view->getNumWrappers(), 0);
    // This point lay inside P, so plain background here means that the panel's widget is really
    // gone from the picture.
    EXPECT_EQ(rig.snapshot().getPixelAt(150, 100), juce::Colour(ScriptContentComponent::backgroundColour));
}

TEST(ScriptContentView, ARebuildDropsMacroConnectionsWhoseControlMoved)
{
    ContentViewRig rig(layoutScript);
    auto* macros = rig.scripts.mc.getMacroChain();
    ASSERT_NE(macros, nullptr);
    auto* macro = macros->getMacroControlData(0);
    const int l = rig.content().getComponentIndex("L");

    // One connection names its control rightly, one names a control that stood at that index once.
    macro->addParameter(rig.scripts.processor, l, "L", { 0.0, 1.0 }, false, false, juce::dontSendNotification);
    // Index 0 belongs to K, so the name "Moved" does not match the component found there. The
    // index by itself is valid, and only the comparison of names can expose the stale connection.
    macro->addParameter(rig.scripts.processor, 0, "Moved", { 0.0, 1.0 }, false, false, juce::dontSendNotification);
    ASSERT_EQ(macro->getNumParameters(), 2);

    // The clean-up is part of the rebuild and finished when the call returns, so the connections
    // are counted without waiting.
    rig.view->rebuildWrappers(&rig.content());

    ASSERT_EQ(macro->getNumParameters(), 1);
    EXPECT_EQ(macro->getParameter(0)->getParameterName(), "L");
    EXPECT_EQ(macro->getParameter(0)->getParameterIndex(), l);
}

TEST(ScriptContentView, AKeyPressCallbackHearsTheKeysOfItsFocusedWidget)
{
    ContentViewRig rig(layoutScript + "var keys = [];\n"
                                      "P.setKeyPressCallback(function(event) { keys.push(event.character); return true; });\n");
    auto* widget = rig.widget("P");
    EXPECT_TRUE(widget->getWantsKeyboardFocus());
    EXPECT_FALSE(rig.widget("L")->getWantsKeyboardFocus()) << "only components with a callback";

    rig.component("P")->grabFocus();
    // Focus arrives asynchronously after the script component asks for it. Keys sent earlier would
    // not reach the panel.
    ASSERT_TRUE(rig.waitFor([&] { return widget->hasKeyboardFocus(false); }));

    auto* peer = rig.tile->getPeer();
    ASSERT_NE(peer, nullptr);
    // The key goes in through the native window's peer and takes JUCE's normal route to the
    // focused widget. The result is true because a key was consumed, in line with the callback
    // returning true.
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress('q', {}, 'q')));
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress('z', {}, 'z')));

    auto* keys = rig.scripts.get("keys").getArray();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->size(), 2);
    EXPECT_EQ((*keys)[0].toString(), "q");
    EXPECT_EQ((*keys)[1].toString(), "z");
}

TEST(ScriptContentView, AWidgetTakesNoChangeWhileAScriptHoldsTheLockAndTheLatestOneAfter)
{
    ContentViewRig rig(layoutScript);
    ASSERT_TRUE(rig.waitFor([&] { return rig.content().getUpdateDispatcher().getNumQueuedRequests() == 0; }));
    auto* label = rig.component("L");

    // Both writes are made under the script lock, and the lock stays held until letGo().
    ScriptHoldingTheLock script(rig.scripts.mc, [label] {
        label->set("x", 71);
        label->set("height", 33);
    });

    // Ticks come and go while the script holds the lock: the view reads none of its writes.
    pumpMessages(200);
    // 300 and 25 are the layout's values. Showing one new value next to an old one would be just
    // as wrong, so both properties are checked.
    EXPECT_EQ(rig.widget("L")->getX(), 300);
    EXPECT_EQ(rig.widget("L")->getHeight(), 25);

    script.letGo();
    // The ticks that found the lock taken must not have used up the request, or the widget would
    // keep its old bounds for good.
    EXPECT_TRUE(rig.waitFor([&] { return rig.widget("L")->getX() == 71 && rig.widget("L")->getHeight() == 33; }));
}

TEST(ScriptContentView, ARebuildWaitsForAScriptHoldingTheLockAndRunsOnceItLetsGo)
{
    ContentViewRig rig(layoutScript);
    const int before = rig.view->getNumRebuilds();

    {
        ScriptHoldingTheLock script(rig.scripts.mc, {});
        // The lock is taken, so the call returns without building and the rebuild stays pending.
        // The end of the block destroys the holder and frees the lock.
        rig.view->rebuildWrappers(&rig.content());
        pumpMessages(100);
        EXPECT_EQ(rig.view->getNumRebuilds(), before) << "built while a script held the lock";
    }

    ASSERT_TRUE(rig.waitFor([&] { return rig.view->getNumRebuilds() == before + 1; }));
    // A pending rebuild must run once and then be forgotten; a second one would show up in this
    // time.
    pumpMessages(100);
    EXPECT_EQ(rig.view->getNumRebuilds(), before + 1);
    EXPECT_EQ(rig.widget("L")->getBounds(), rig.component("L")->getPosition());
}

TEST(ScriptContentView, AScriptChangingPropertiesOnItsThreadWhileTheViewDeliversEndsOnItsLastValues)
{
    // A script thread changes the knob's range and texts in many short callbacks, each under the
    // lock, while ticks deliver them: every value the view reads is whole, the last ones shown.
    ContentViewRig rig(layoutScript);
    auto* knob = rig.component("K");
    auto* label = rig.component("L");
    std::atomic<bool> done { false };

    std::thread script([&] {
        for (int batch = 1; batch <= 300; ++batch)
        {
            {
                // Taken anew for each batch, so the view gets a chance to read between two batches
                // but not in the middle of one.
                ScopedEngineLock sl(rig.scripts.mc, LockHelpers::ScriptLock);

                for (int i = 0; i < 20; ++i)
                {
                    // Runs from 20 to 6019, so the maximum goes from 30 to 6029 while x cycles
                    // through 300 to 349.
                    const int n = batch * 20 + i;
                    knob->set("max", 10 + n);
                    knob->set("text", "Knob " + juce::String(n));
                    label->set("text", "Label text that is long enough to be its own block " + juce::String(n));
                    label->set("x", 300 + n % 50);
                }

                // Written under the same lock as the last loop values, so the view cannot read the
                // 319 that the loop leaves in x before 333 replaces it.
                if (batch == 300)
                {
                    knob->set("max", 77);
                    knob->set("text", "Knob last");
                    label->set("x", 333);
                }
            }

            std::this_thread::yield();
        }

        done = true;
    });

    // Waiting here instead of joining at once keeps messages flowing, so that ticks really deliver
    // while the script thread writes.
    EXPECT_TRUE(rig.waitFor([&] { return done.load(); }, 60000));
    script.join();

    auto* slider = dynamic_cast<juce::Slider*>(rig.widget("K"));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(rig.waitFor([&] { return slider->getMaximum() == 77.0 && rig.widget("L")->getX() == 333; }));
    // Needs no wait of its own: the text was set under the same lock as the maximum of 77.
    EXPECT_EQ(slider->getName(), "Knob last");
}
