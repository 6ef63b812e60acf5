/*
 * Tests the editor's window: its first scale, its layout, how it follows the global scale setting
 * and the debug logger, and how open editors keep the processor's timers running. Further tests
 * give the processor a small interface script and follow it to the content view, the drawn pixels
 * and the paint count, and finally drive an editor through text requests from another thread. The
 * test body runs on the message thread, so posted work arrives only while a test pumps. Editors
 * have to be closed before their processor goes.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/logging/DebugLogger.h"
#include "ui/dialogs/DebugLoggerComponent.h"
#include "frontend/FrontendProcessor.h"
#include "controller/ProductInfo.h"
#include "frontend/InterfaceProduct.h"
#include "frontend/editor/EditorProbe.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/view/ScriptContentComponent.h"
#include "ui/floating_tiles/panels/InterfaceContentPanel.h"
#include "toolkit_gui/GuiTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace mivo;

TEST(FrontendEditor, FirstScaleShrinksOnlyOnLowUnscaledDisplays)
{
    struct Case
    {
        double displayScale;
        int usableHeight, editorHeight;
        float setting, expected;
    };

    const Case cases[] = {
        { 1.0, 780, 750, 1.0f, 0.85f },  // 30 pixels to spare
        { 1.0, 789, 750, 1.25f, 0.85f }, // 39
        { 1.0, 790, 750, 1.25f, 1.25f }, // 40
        { 1.0, 800, 750, 1.5f, 1.5f },
        { 1.0, 600, 750, 1.0f, 0.85f },  // lower than the interface
        { 2.0, 780, 750, 1.0f, 1.0f },   // a scaled display keeps the setting
        { 1.0, 0, 750, 1.0f, 1.0f },     // no usable height known
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FrontendProcessorEditor::chooseInitialScale(c.displayScale, c.usableHeight, c.editorHeight, c.setting),
                        c.expected)
            << c.usableHeight << " / " << c.editorHeight;
}

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so the tests can rely on a display
        // and a processor.
        if (! test::hasDisplay())
            GTEST_SKIP() << "needs a display: run under xvfb-run";

        processor = std::make_unique<FrontendProcessor>();
    }

    std::unique_ptr<FrontendProcessorEditor> open()
    {
        auto* e = dynamic_cast<FrontendProcessorEditor*>(processor->createEditor());
        EXPECT_NE(e, nullptr);
        e->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        e->setVisible(true);
        test::pumpMessages(50);
        return std::unique_ptr<FrontendProcessorEditor>(e);
    }

    std::unique_ptr<FrontendProcessor> processor;
};

TEST_F(EditorWindow, OpensAtTheInterfaceSizeWithTheInterfaceTileAndClosesCleanly)
{
    ASSERT_TRUE(processor->hasEditor());
    // Stored before the editor is created, so that the first scale is worked out from 1.0 whatever
    // the setting was before. No editor is open yet, so no notification is needed.
    processor->getGlobalSettingManager()->setGlobalScaleFactor(1.0, juce::dontSendNotification);

    auto editor = open();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isOnDesktop());
    EXPECT_NE(editor->getPeer(), nullptr);

    const auto base = editor->getBaseSize();
    EXPECT_EQ(base, juce::Point<int>(ProductInfo::interfaceWidth, ProductInfo::interfaceHeight));

    // The virtual screen is 1024 high: the interface fits with room to spare, so the setting holds.
    EXPECT_FLOAT_EQ(editor->getScaleFactor(), 1.0f);
    EXPECT_EQ(editor->getWidth(), base.x);
    EXPECT_EQ(editor->getHeight(), base.y);

    auto* tile = editor->getRootFloatingTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isRootTile());
    EXPECT_EQ(tile->getCurrentContentType(), juce::Identifier("InterfacePanel"));
    EXPECT_NE(tile->getCurrentContent(), nullptr);
    EXPECT_EQ(tile->getBounds(), juce::Rectangle<int>(0, 0, base.x, base.y));

    // The holder refers to an overlay that belongs to the editor, so the reference must be gone
    // after closing; the check after editor.reset() covers that.
    EXPECT_EQ(processor->getProgressWindowHolder().getOverlay(), &editor->getProgressOverlay());
    EXPECT_FALSE(editor->getProgressOverlay().isVisible());
    EXPECT_EQ(editor->getDeactiveOverlay(), nullptr) << "the engine's overlay is off unless the product turns it on";
    EXPECT_FALSE(editor->isUsingOpenGL());

    // Without an interface processor the root tile's grey shows, with the panel's text and its
    // "Refresh" button in the middle.
    auto* panel = dynamic_cast<InterfaceContentPanel*>(tile->getPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getContent(), nullptr);
    ASSERT_NE(panel->getRefreshButton(), nullptr);
    EXPECT_TRUE(panel->getRefreshButton()->isVisible());
    EXPECT_EQ(panel->getRefreshButton()->getBounds(), panel->getLocalBounds().withSizeKeepingCentre(200, 30));

    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(5, 5).getARGB(), 0xFF666666u);
    // Counts bright pixels instead of comparing an image, so the check does not depend on the
    // exact shape of the letters. The grey background has a brightness of 0.4, so it adds nothing
    // to the count.
    int white = 0;

    for (int x = 0; x < base.x; ++x)
        for (int y = 0; y < 40; ++y)
            white += snapshot.getPixelAt(x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT(white, 20) << "\"No interface found\" in the top 40 pixels";

    editor.reset();
    test::pumpMessages(20);
    EXPECT_EQ(processor->getProgressWindowHolder().getOverlay(), nullptr);
    EXPECT_EQ(processor->getNumOpenEditors(), 0);
}

TEST_F(EditorWindow, ScalesAsAWholeAndIgnoresTinyScales)
{
    auto editor = open();
    const auto base = editor->getBaseSize();

    // Both calls must leave the size alone, the second although it is forced: force does not let a
    // scale through that is too small.
    editor->setGlobalScaleFactor(0.2f, false);
    editor->setGlobalScaleFactor(-1.0f, true);
    EXPECT_EQ(editor->getWidth(), base.x);

    editor->setGlobalScaleFactor(1.5f, false);
    EXPECT_EQ(editor->getWidth(), (int) (base.x * 1.5f));
    EXPECT_EQ(editor->getHeight(), (int) (base.y * 1.5f));
    // The children lay out in unscaled coordinates; the holder's transform scales them.
    EXPECT_EQ(editor->getHolder().getBounds(), juce::Rectangle<int>(0, 0, base.x, base.y));
    EXPECT_EQ(editor->getRootFloatingTile()->getScreenBounds().getWidth(), (int) (base.x * 1.5f));

    // The odd size serves as a marker: it stays at 10 if the next call changes nothing and is
    // overwritten if the call resizes the window.
    editor->setSize(10, 10);
    editor->setGlobalScaleFactor(1.5f, false);
    EXPECT_EQ(editor->getWidth(), 10) << "the same scale without force changes nothing";
    editor->setGlobalScaleFactor(1.5f, true);
    EXPECT_EQ(editor->getWidth(), (int) (base.x * 1.5f));

    // The settings' scale reaches every open editor.
    processor->getGlobalSettingManager()->setGlobalScaleFactor(0.75, juce::sendNotificationSync);
    test::pumpUntil([&] { return editor->getScaleFactor() == 0.75f; }, 1000);
    EXPECT_FLOAT_EQ(editor->getScaleFactor(), 0.75f);
    EXPECT_EQ(editor->getWidth(), (int) (base.x * 0.75f));
}

TEST_F(EditorWindow, DebugBarFollowsTheLoggerAlongTheBottom)
{
    auto editor = open();
    auto& bar = editor->getDebugLoggerComponent();
    const auto base = editor->getBaseSize();

    EXPECT_FALSE(bar.isVisible()) << "the logger is off";
    // The bar has its place even while hidden. It lies over the bottom 90 pixels and takes nothing
    // from the root tile, so showing or hiding it does not move the interface.
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, base.y - 90, base.x, 90));
    EXPECT_EQ(editor->getRootFloatingTile()->getHeight(), base.y) << "the other children keep their full size";

    processor->getDebugLogger().startLogging();
    EXPECT_TRUE(bar.isVisible());
    processor->getDebugLogger().stopLogging();
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(EditorWindow, TimersRunWhileAnyEditorIsOpen)
{
    // Without an editor the engine's timers are suspended half a second after construction.
    ASSERT_TRUE(test::pumpUntil([&] { return processor->areTimersSuspended(); }, 3000));

    // The wait above gives the next check its meaning: a processor whose timers were still running
    // would pass it without resuming anything.
    auto first = open();
    EXPECT_FALSE(processor->areTimersSuspended()) << "opening resumes at once";
    auto second = open();
    EXPECT_EQ(processor->getNumOpenEditors(), 2);

    first.reset();
    // Longer than the half second after which timers are suspended, so a suspension started by the
    // first close would have happened by now.
    test::pumpMessages(700);
    EXPECT_FALSE(processor->areTimersSuspended()) << "one editor is still open";

    second.reset();
    EXPECT_FALSE(processor->areTimersSuspended());
    EXPECT_TRUE(test::pumpUntil([&] { return processor->areTimersSuspended(); }, 3000));
}

TEST(EditorWithInterface, ShowsTheInterfaceScriptsContentAtItsSize)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";

    const test::InterfaceProduct product("Content.makeFrontInterface(400, 250);\n"
                                         "const var K = Content.addKnob(\"K\", 20, 30);\n"
                                         "const var P = Content.addPanel(\"P\", 100, 40);\n");
    auto processor = product.create();
    processor->getGlobalSettingManager()->setGlobalScaleFactor(1.0, juce::dontSendNotification);
    EXPECT_EQ(processor->getInterfaceSize(), juce::Point<int>(400, 250));

    std::unique_ptr<FrontendProcessorEditor> editor(dynamic_cast<FrontendProcessorEditor*>(processor->createEditor()));
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    test::pumpMessages(50);

    EXPECT_EQ(editor->getBaseSize(), juce::Point<int>(400, 250));

    // The interface tile holds the content view of the interface processor, filling the tile.
    auto* panel = editor->getRootFloatingTile()->getCurrentContent();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getNumChildComponents(), 1);
    auto* view = dynamic_cast<ScriptContentComponent*>(panel->getChildComponent(0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getScriptProcessor(), dynamic_cast<ProcessorWithScriptingContent*>(test::InterfaceProduct::interfaceOf(*processor)));
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 400, 250));
    ASSERT_EQ(view->getNumWrappers(), 2);
    EXPECT_EQ(view->getWrapper(0)->getComponent()->getPosition(), juce::Point<int>(20, 30));
    EXPECT_EQ(view->getWrapper(1)->getComponent()->getPosition(), juce::Point<int>(100, 40));

    // An empty spot shows the content's background.
    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(390, 240), juce::Colour(ScriptContentComponent::backgroundColour));

    // Every preset load builds a fresh content view.
    auto* interfacePanel = dynamic_cast<InterfaceContentPanel*>(editor->getRootFloatingTile()->getPanel());
    ASSERT_NE(interfacePanel, nullptr);
    EXPECT_EQ(interfacePanel->getRefreshButton(), nullptr) << "the first build worked";
    // A SafePointer turns null when its component is deleted. Comparing addresses would not do, as
    // the new view could be placed where the old one was.
    juce::Component::SafePointer<juce::Component> before(interfacePanel->getContent());
    processor->getLockFreeDispatcher().sendPresetLoadMessage();
    ASSERT_TRUE(test::pumpUntil([&] { return before == nullptr; }));
    ASSERT_NE(interfacePanel->getContent(), nullptr);
    EXPECT_EQ(interfacePanel->getContent()->getBounds(), juce::Rectangle<int>(0, 0, 400, 250));

    editor.reset();
    test::pumpMessages(20);
}

TEST(EditorWithInterface, RunsAPanelsPaintRoutineOnceWhenOpenedAndAgainOnlyWhenItsDrawingIsBehind)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";

    // The routine counts its own runs in the panel's data, which the test reads through
    // getDataObject(), and fills the panel with one colour so that a snapshot shows whether the
    // drawing arrived.
    const test::InterfaceProduct product("Content.makeFrontInterface(400, 250);\n"
                                         "const var P = Content.addPanel(\"P\", 10, 10);\n"
                                         "P.set(\"width\", 100); P.set(\"height\", 60);\n"
                                         "P.data.paints = 0;\n"
                                         "P.setPaintRoutine(function(g) { this.data.paints += 1; g.fillAll(0xFF2060A0); });\n");
    auto processor = product.create();
    auto* settings = processor->getGlobalSettingManager();
    settings->setGlobalScaleFactor(1.0, juce::dontSendNotification);

    auto* content = dynamic_cast<ProcessorWithScriptingContent*>(test::InterfaceProduct::interfaceOf(*processor))->getScriptingContent();
    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(content->getComponentWithName(juce::Identifier("P")));
    ASSERT_NE(panel, nullptr);
    const auto paints = [&] { return (int) panel->getDataObject()->getProperty("paints"); };

    auto& pool = JavascriptThreadPool::getFor(*processor);
    // A paint may be running, asked for but not queued, or waiting in one of two queues, so idle
    // means that none of these holds.
    const auto idle = [&] {
        return ! pool.isBusy() && ! pool.isRepaintPending() && pool.getNumQueued(JavascriptThreadPool::Kind::LowPriorityCallback) == 0
               && pool.getNumQueued(JavascriptThreadPool::Kind::HighPriorityCallback) == 0;
    };

    // Opened: shown, painted and settled; the panel's colour at its place.
    const auto openAndShow = [&](float scale) {
        std::unique_ptr<FrontendProcessorEditor> editor(dynamic_cast<FrontendProcessorEditor*>(processor->createEditor()));
        editor->addToDesktop(0);
        editor->setVisible(true);
        // The count is above 0 from the first opening on, so on later openings only idle() decides
        // here. The pump and the second wait below then catch a paint that was asked for late,
        // before the caller reads the count.
        EXPECT_TRUE(test::pumpUntil([&] { return idle() && paints() > 0; }, 10000));
        test::pumpMessages(50);
        EXPECT_TRUE(test::pumpUntil(idle, 10000));
        // The point (50, 40) lies inside the panel, which covers x 10 to 110 and y 10 to 70.
        // Scaling keeps it there: at 2.0 it is (100, 80) in a panel from 20 to 220 and 20 to 140.
        const auto colour = editor->createComponentSnapshot(editor->getLocalBounds()).getPixelAt((int) (50 * scale), (int) (40 * scale));
        editor.reset();
        test::pumpMessages(20);
        return colour;
    };

    // No editor yet, so nothing painted; the first view asks for the first paint, once.
    EXPECT_EQ(paints(), 0);
    EXPECT_EQ(openAndShow(1.0f), juce::Colour(0xFF2060A0));
    EXPECT_EQ(paints(), 1) << "the content is built once when the editor opens";

    // Nothing changed while it was closed: the view opened again shows the recorded drawing.
    EXPECT_EQ(openAndShow(1.0f), juce::Colour(0xFF2060A0));
    EXPECT_EQ(paints(), 1);

    // Drawn for another scale, the recording is behind: a view at the new scale paints it again.
    settings->setGlobalScaleFactor(2.0, juce::dontSendNotification);
    // No editor is open when the setting changes, so the new factor is picked up as the next one
    // is created. The count goes from 1 to 2, one paint for the new scale.
    EXPECT_EQ(openAndShow(2.0f), juce::Colour(0xFF2060A0));
    EXPECT_EQ(paints(), 2);
    settings->setGlobalScaleFactor(1.0, juce::dontSendNotification);
}

TEST(EditorProbe, ARequestFromAnotherThreadRunsOnTheMessageThread)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";

    const test::InterfaceProduct product("Content.makeFrontInterface(400, 250);\n"
                                         "const var K = Content.addKnob(\"K\", 20, 30);\n");
    auto processor = product.create();
    processor->getGlobalSettingManager()->setGlobalScaleFactor(1.0, juce::dontSendNotification);

    std::unique_ptr<FrontendProcessorEditor> editor(dynamic_cast<FrontendProcessorEditor*>(processor->createEditor()));
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    test::pumpMessages(50);

    // On the message thread itself a request is answered at once.
    EXPECT_EQ(EditorProbe::handle("size"), "400 250");

    // A test host's thread: each request waits for the message thread, which this test pumps.
    struct Case
    {
        const char* request;
        const char* reply;
    };

    // The order counts: the drag comes last because it changes the knob, whose value is checked
    // after the loop. Its offsets are 0 and -40, which is 40 pixels upwards.
    const Case cases[] = { { "size", "400 250" }, { "get K visible", "1" }, { "drag K 0 -40", "ok" } };

    for (const auto& c : cases)
    {
        juce::String reply;
        std::atomic<bool> done { false };
        // The lambda refers to locals of this loop pass, so the thread must be joined before the
        // pass ends. reply is written before done is set and read only after join(), so the plain
        // string is never used by two threads at once.
        std::thread asker([&] {
            reply = EditorProbe::handle(c.request);
            done = true;
        });
        // Joining first would hold up the request until it gives up, since it waits for the very
        // thread that would be blocked in join().
        const bool answered = test::pumpUntil([&] { return done.load(); }, 20000);
        asker.join();
        EXPECT_TRUE(answered) << c.request;
        EXPECT_EQ(reply, c.reply) << c.request;
    }

    EXPECT_NE(EditorProbe::handle("value K"), "0") << "the drag from the other thread reached the knob";

    // A message thread that does not come gives an error in time, and the late call harms nothing.
    juce::String late;
    // The message thread goes straight into join() and does not pump, so the request cannot be
    // served and gives up after its limit of 200.
    std::thread waiter([&] { late = EditorProbe::handle("size", 200); });
    waiter.join();
    EXPECT_TRUE(late.startsWith("error: ")) << late;
    // Runs whatever the timed-out request left in the queue, while the editor still exists.
    test::pumpMessages(50);

    editor.reset();
    test::pumpMessages(20);
}
