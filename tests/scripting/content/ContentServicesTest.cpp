/*
 * Runs the content services, mostly through script calls: colours, guides, screenshots, text
 * input, delayed calls, drawing objects and look-and-feels. The rig compiles an interface of 600
 * by 400, which is the size the guide lines span, and a recording listener writes down the calls
 * it gets so that their order can be compared as text. Results that come later take two steps:
 * messages are pumped until something has arrived or been queued, and runJobs() then runs the
 * queued script callback.
 */
#include "scripting/content/ContentTestHarness.h"

#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ContentServices.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"

#include <atomic>

using namespace mivo;
using namespace mivo::test;
using ScriptingApi::Content;
using ScriptingApi::ContentServices;

namespace
{
/** An interface with the services' content and an embedded shader file. */
struct ServicesInterface : TestInterface
{
    using TestInterface::TestInterface;

    // createShader("red") gets its code from here under the name "red.glsl"; other names yield an
    // empty text.
    juce::String getEmbeddedScriptContent(const juce::String& name) const override
    {
        return name == "red.glsl" ? juce::String("void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }") : juce::String();
    }
};

struct RecordingListener : ScreenshotListener
{
    void makeScreenshot(const juce::File& target, juce::Rectangle<float> area) override
    {
        // The bare file name keeps the temporary folder's path out of the compared text.
        calls.add("make " + target.getFileName() + " " + area.toString());
    }
    void prepareScreenshot() override { calls.add("prepare"); }
    int waitForScreenshot() override
    {
        calls.add("wait");
        return 0;
    }
    void visualGuidesChanged() override { calls.add("guides"); }

    juce::StringArray calls;
};

struct ServicesRig
{
    // The members are already built when this body runs, mc before ui, because ui is given its
    // address.
    ServicesRig() { EXPECT_TRUE(ui.compile("Content.makeFrontInterface(600, 400);").wasOk()); }

    ContentServices& services() { return ui.content().getServices(); }

    InterfaceController mc;
    ServicesInterface ui { &mc };
};
} // namespace

TEST(ContentHelpers, ColourFromVarFollowsTheOneRule)
{
    // Integers keep their low 32 bits, so 0x1FF00FF00 loses its leading 1. Text with 0x is filled
    // up on the left with F: "0xFF0000" becomes the opaque 0xFFFF0000, and "0x" alone becomes
    // 0xFFFFFFFF. Text without 0x is read as a decimal number, so "255" gives 255 while "FF00FF00"
    // and "red" give 0. A double, a bool and an undefined value give 0 as well.
    const std::pair<juce::var, juce::uint32> cases[] = {
        { (juce::int64) 0xFF00FF00, 0xFF00FF00 },
        { (int) 0xFF00FF00, 0xFF00FF00 },
        { (juce::int64) 0x1FF00FF00, 0xFF00FF00 },
        { "0xFF00FF00", 0xFF00FF00 },
        { "0xff00ff00", 0xFF00FF00 },
        { "0xFF0000", 0xFFFF0000 },
        { "0xFF", 0xFFFFFFFF },
        { "0x", 0xFFFFFFFF },
        { "255", 255 },
        { " -1", 0xFFFFFFFF },
        { "FF00FF00", 0 },
        { "red", 0 },
        { 1.5, 0 },
        { true, 0 },
        { juce::var(), 0 },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ContentHelpers::colourFromVar(value), expected) << value.toString();
}

TEST(ContentHelpers, ComponentColoursUseTheOneRule)
{
    InterfaceController mc;
    ServicesInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"k\", 0, 0);"
                           "k.setColour(0, \"0xFF0000\"); k.setColour(1, \"FF0000\"); k.setColour(2, 0xFF00FF00);").wasOk());
    const auto tree = ui.component("k")->getPropertyValueTree();
    // Cutting the stored number to 32 bits lets the check pass whether it was stored with or
    // without a sign.
    EXPECT_EQ((juce::uint32) (juce::int64) tree["bgColour"], 0xFFFF0000u);
    EXPECT_EQ((juce::int64) tree["itemColour"], 0);
    EXPECT_EQ((juce::uint32) (juce::int64) tree["itemColour2"], 0xFF00FF00u);
}

TEST(ContentServices, VisualGuidesByTheShapeOfTheArray)
{
    ServicesRig rig;
    RecordingListener listener;
    rig.services().addScreenshotListener(&listener);

    // With two numbers the zero decides the direction: [0, 100] is a horizontal line at y 100 over
    // the full width of 600, and [200, 0] a vertical one at x 200 over the full height of 400.
    // Four numbers are x, y, width and height.
    rig.ui.run("Content.addVisualGuide([0, 100], 0xFFFF0000)");
    rig.ui.run("Content.addVisualGuide([200, 0], \"0xFF00FF00\")");
    rig.ui.run("Content.addVisualGuide([10, 20, 30, 40], 0xFF0000FF)");

    const auto& guides = rig.services().getVisualGuides();
    ASSERT_EQ(guides.size(), 3);
    EXPECT_EQ(guides[0].kind, ContentServices::VisualGuide::HorizontalLine);
    EXPECT_EQ(guides[0].area, juce::Rectangle<float>(0, 100, 600, 1));
    EXPECT_EQ(guides[0].colour, juce::Colour(0xFFFF0000));
    EXPECT_EQ(guides[1].kind, ContentServices::VisualGuide::VerticalLine);
    EXPECT_EQ(guides[1].area, juce::Rectangle<float>(200, 0, 1, 400));
    EXPECT_EQ(guides[2].kind, ContentServices::VisualGuide::Rectangle);
    EXPECT_EQ(guides[2].area, juce::Rectangle<float>(10, 20, 30, 40));
    EXPECT_EQ(listener.calls.joinIntoString(","), "guides,guides,guides");

    // A plain 0 in place of the array removes the guides.
    rig.ui.run("Content.addVisualGuide(0, 0)");
    EXPECT_TRUE(rig.services().getVisualGuides().isEmpty());

    // Every compilation starts without guides.
    rig.ui.run("Content.addVisualGuide([0, 100], 0xFFFF0000)");
    EXPECT_TRUE(rig.ui.compile("Content.makeFrontInterface(600, 400);").wasOk());
    EXPECT_TRUE(rig.ui.content().getServices().getVisualGuides().isEmpty());
}

TEST(ContentServices, ScreenshotsPrepareWaitAndMakeInTheFolder)
{
    ServicesRig rig;
    ScopedTempFolder temp;
    // Neither of the two levels exists yet, so the service has to create the parent folder as
    // well.
    const auto folder = temp.folder.getChildFile("shots/new");

    // Without listeners nothing happens, not even the folder.
    rig.services().createScreenshot({ 0, 0, 10, 10 }, folder, "first");
    EXPECT_FALSE(folder.exists());

    RecordingListener listener;
    rig.services().addScreenshotListener(&listener);
    rig.services().createScreenshot({ 0, 0, 10, 10 }, folder, "first");
    EXPECT_TRUE(folder.isDirectory());
    // Preparing and waiting must come before the picture is made, so that a listener that renders
    // late is ready by then.
    EXPECT_EQ(listener.calls.joinIntoString(","), "prepare,wait,make first.png 0 0 10 10");

    // The dots of a name are its own; a name that ends in ".png" is its file.
    for (const auto* name : { "Kit 1.0", "a.b.c", "Trailing.", "shot.png" })
    {
        listener.calls.clear();
        rig.services().createScreenshot({ 0, 0, 10, 10 }, folder, name);
        // The expected name gets ".png" unless it already ends that way: "Kit 1.0" becomes "Kit
        // 1.0.png" and "Trailing." becomes "Trailing..png".
        const auto file = juce::String(name).endsWith(".png") ? juce::String(name) : juce::String(name) + ".png";
        EXPECT_EQ(listener.calls.joinIntoString(","), "prepare,wait,make " + file + " 0 0 10 10");
    }

    // From a script the folder must be a file object: a text does nothing.
    listener.calls.clear();
    rig.ui.run("Content.createScreenshot([0, 0, 10, 10], \"" + folder.getFullPathName() + "\", \"second\")");
    EXPECT_TRUE(listener.calls.isEmpty());
}

TEST(ContentServices, ModalTextInputReachesItsListenerAndCallsTheScriptBack)
{
    ServicesRig rig;
    struct View
    {
        // Holding the request through its Ptr keeps it at hand after the broadcast, so that the
        // test can finish it later.
        ContentServices::TextInputData::Ptr last;
        JUCE_DECLARE_WEAK_REFERENCEABLE(View)
    } view;

    rig.services().textInputBroadcaster.addListener(view, [](View& v, Content::TextInputDataBase::Ptr r) {
        v.last = dynamic_cast<ContentServices::TextInputData*>(r.get());
    }, false);
    rig.ui.run("0; var typed = \"\"; Content.showModalTextInput({\"text\": \"hello\"}, function(ok, text) { typed = text; })");
    ASSERT_TRUE(pumpUntil([&] { return view.last != nullptr; }));
    EXPECT_EQ(view.last->getProperties()["text"].toString(), "hello");

    view.last->finish(true, "typed");
    // A second finish() has no effect: one job is queued, and typed keeps the first text.
    view.last->finish(true, "again");
    EXPECT_TRUE(view.last->isDone());
    EXPECT_EQ(rig.ui.runJobs(), 1);
    EXPECT_EQ(rig.ui.global("typed").toString(), "typed");
}

TEST(ContentServices, CallAfterDelayCallsOnceOnTheScriptingThread)
{
    ServicesRig rig;
    rig.ui.run("0; var calls = 0; function later() { calls = calls + 1; }");
    EXPECT_TRUE(rig.ui.run("Content.callAfterDelay(100, later)").isVoid());
    // The delay isn't over yet, so no job may be waiting.
    EXPECT_EQ(rig.ui.runJobs(), 0);

    // The end of the delay merely queues a job while messages are pumped; later() runs when
    // runJobs() takes that job.
    ASSERT_TRUE(pumpUntil([&] { return ! rig.ui.jobs.empty(); }));
    EXPECT_EQ(rig.ui.runJobs(), 1);
    EXPECT_EQ((int) rig.ui.global("calls"), 1);
    // Longer than the delay of 100, so a timer that repeated would have queued a second job by
    // now.
    pumpMessages(150);
    EXPECT_EQ(rig.ui.runJobs(), 0);
}

TEST(ContentServices, DesktopQueries)
{
    ServicesRig rig;
    EXPECT_EQ((int) rig.ui.run("Content.isMouseDown()"), 0);
    const auto bounds = rig.ui.run("Content.getScreenBounds(true)");
    // Just the shape is checked, because the numbers depend on the screen of the machine.
    ASSERT_TRUE(bounds.isArray());
    EXPECT_EQ(bounds.size(), 4);
    EXPECT_TRUE(rig.ui.run("Content.getCurrentTooltip()").toString().isEmpty());
}

TEST(ContentServices, FactoriesMakeTheDrawingObjects)
{
    ServicesRig rig;
    EXPECT_NE(ScriptingObjects::PathObject::fromVar(rig.ui.run("Content.createPath()")), nullptr);
    EXPECT_NE(ScriptingObjects::MarkdownObject::fromVar(rig.ui.run("Content.createMarkdownRenderer()")), nullptr);
    EXPECT_NE(ScriptingObjects::SVGObject::fromVar(rig.ui.run("Content.createSVG(\"\")")), nullptr);

    auto* shader = ScriptingObjects::ScriptShader::fromVar(rig.ui.run("Content.createShader(\"red\")"));
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->getRawCode().contains("vec4(1.0, 0.0, 0.0, 1.0)"));
    EXPECT_TRUE(shader->isDirty());

    // The shader takes part in screenshots: without its cached buffer nothing waits.
    ScopedTempFolder temp;
    rig.services().createScreenshot({ 0, 0, 10, 10 }, temp.folder, "shot");
    EXPECT_FALSE(shader->screenshotPending.load());

    // A local look-and-feel is never the controller's global one.
    auto* laf = ScriptingObjects::ScriptedLookAndFeel::fromVar(rig.ui.run("Content.createLocalLookAndFeel()"));
    ASSERT_NE(laf, nullptr);
    EXPECT_NE(laf, ScriptingObjects::ScriptedLookAndFeel::getGlobal(&rig.mc));
    // Making a local look-and-feel must not install it as the global one either.
    EXPECT_EQ(ScriptingObjects::ScriptedLookAndFeel::getGlobal(&rig.mc), nullptr);

    // An empty name still gives a shader object, one that stays uncompiled.
    auto* empty = ScriptingObjects::ScriptShader::fromVar(rig.ui.run("Content.createShader(\"\")"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getCompileResult(), "uncompiled");
}

TEST(ContentServices, ALocalLookAndFeelReachesTheComponentAndEveryOneBelowIt)
{
    ServicesRig rig;
    // The parents are set before the look-and-feel, giving P above Q above K with Other outside.
    // Assigning laf to P then reaches Q and K.
    ASSERT_TRUE(rig.ui.compile("Content.makeFrontInterface(600, 400);\n"
                               "const var P = Content.addPanel(\"P\", 0, 0);\n"
                               "const var Q = Content.addPanel(\"Q\", 0, 0);\n"
                               "Q.set(\"parentComponent\", \"P\");\n"
                               "const var K = Content.addKnob(\"K\", 0, 0);\n"
                               "K.set(\"parentComponent\", \"Q\");\n"
                               "const var Other = Content.addKnob(\"Other\", 0, 0);\n"
                               "const var laf = Content.createLocalLookAndFeel();\n"
                               "P.setLocalLookAndFeel(laf);")
                    .wasOk());

    auto* laf = ScriptingObjects::ScriptedLookAndFeel::fromVar(rig.ui.run("laf"));
    ASSERT_NE(laf, nullptr);

    // Reads the binding afresh on each call, so the same helper serves before and after P is
    // cleared.
    auto boundTo = [&](const char* name) {
        return rig.ui.content().getComponentWithName(juce::Identifier(name))->getLocalLookAndFeelObject();
    };

    EXPECT_EQ(boundTo("P"), laf);
    EXPECT_EQ(boundTo("Q"), laf);
    EXPECT_EQ(boundTo("K"), laf); // below a child, at any depth
    EXPECT_EQ(boundTo("Other"), nullptr);

    // Anything but a look-and-feel object clears the component's own; those below keep theirs.
    rig.ui.run("P.setLocalLookAndFeel(5);");
    EXPECT_EQ(boundTo("P"), nullptr);
    // Handing down gave K a binding of its own, so clearing P doesn't reach it.
    EXPECT_EQ(boundTo("K"), laf);
}
