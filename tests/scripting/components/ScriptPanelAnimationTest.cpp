/*
 * Covers Lottie animations, first as bare RLottieAnimation objects and then through the script
 * calls of a panel, followed by undoable panel values and file drags. The animation tests feed the
 * red square document, plain or compressed, and check frame numbers, image sizes and painted
 * pixels. The panel tests run script lines and compare what the script sees with the state of the
 * C++ panel. Control callbacks are not run by the script call itself, so those tests deliver
 * changes and run jobs before they count them.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/PanelComplexDataUndoEvent.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/graphics/CompressedText.h"
#include "tests/scripting/components/LottieTestData.h"
#include "tests/scripting/components/PanelTestHelpers.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "scripting/components/UndoableControlEvent.h"

using mivo::RLottieAnimation;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{

// A panel "P" with a listener that counts animation changes, and the compressed document ready for
// scripts under the name lottie.
struct AnimationRig
{
    AnimationRig()
    {
        // EXPECT and not ASSERT, because the fatal googletest assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n").wasOk());
        panel = ui.component<Content::ScriptPanel>("P");
        panel->addAnimationListener(&listener);
        // Set on the script engine's root object, so test scripts can write p.setAnimation(lottie)
        // without quoting the whole text.
        ui.engine->getRootObject()->setProperty("lottie", mivo::CompressedText::encode(mivo::test::redSquareLottie()));
    }

    // Declared before ui, which takes its address; members are built in this order and destroyed
    // in reverse.
    InterfaceController mc;
    TestInterface ui { &mc };
    Content::ScriptPanel* panel = nullptr;
    mivo::test::RecordingAnimationListener listener;
};
} // namespace

TEST(RLottieAnimation, CompressedAndPlainJsonGiveTheSameAnimation)
{
    const auto json = mivo::test::redSquareLottie();
    const auto compressed = mivo::CompressedText::encode(json);
    EXPECT_EQ(RLottieAnimation::decodeAnimationData(compressed), json);
    // Text that is already JSON passes through decoding unchanged, so callers need not know which
    // form they hold.
    EXPECT_EQ(RLottieAnimation::decodeAnimationData(json), json);

    for (const auto& text : { json, compressed })
    {
        RLottieAnimation a(nullptr, text);
        EXPECT_TRUE(a.isValid());
        EXPECT_EQ(a.getNumFrames(), 60);
        EXPECT_DOUBLE_EQ(a.getFrameRate(), 30.0);
    }

    // The cache key: hash * 31 + code point over the text, as a signed 32-bit number.
    EXPECT_EQ(RLottieAnimation::createCacheKey("ab"), juce::String(97 * 31 + 98));
    // The sum leaves the signed 32-bit range at the sixth "z" (122 * 31^5 alone is about 3.5
    // billion), so this covers a key that has wrapped; it still has to read as a nonzero number.
    EXPECT_EQ(RLottieAnimation::createCacheKey(juce::String::repeatedString("z", 20)).getIntValue() != 0, true);
}

TEST(RLottieAnimation, OutsizedOrBrokenDataIsRefusedBeforeItIsExpanded)
{
    const auto json = mivo::test::redSquareLottie();

    // A zstd frame that declares more than the limit is not expanded.
    const auto bigText = mivo::CompressedText::encode(juce::String::repeatedString("a", (int) RLottieAnimation::maxJsonBytes + 1));

    struct Case
    {
        juce::String name, text;
    };

    // The number before the dot is the size the text declares, so those two cases test a false
    // size with hardly any data behind it. The others fail at different points: the length of the
    // text, the expanded size, or the parsing of the JSON.
    const Case cases[] = {
        { "empty", {} },
        { "not base-64", "garbage" },
        { "huge declared size", "2000000000.AAAA" },
        { "negative size", "-1.A" },
        { "too long", juce::String::repeatedString("A", RLottieAnimation::maxTextLength + 1) },
        { "expands beyond the limit", bigText },
        { "json but no lottie", "{\"a\": 1}" },
        { "cut json", json.substring(0, json.length() / 2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RLottieAnimation a(nullptr, c.text);
        // A refused text still makes a usable object that reports no frames and a rate of 0, so
        // callers can query it without a special case.
        EXPECT_FALSE(a.isValid());
        EXPECT_EQ(a.getNumFrames(), 0);
        EXPECT_EQ(a.getFrameRate(), 0.0);
    }

    EXPECT_TRUE(RLottieAnimation::decodeAnimationData(bigText).isEmpty());

    // A render image beyond the limits is not made.
    RLottieAnimation a(nullptr, json);
    // The scale factor multiplies the image's sides: 100000 would become 200000 pixels each way,
    // which is refused, while 100 x 50 becomes 200 x 100. The same object recovers once its size
    // is within the limits.
    a.setScaleFactor(2.0f);
    a.setSize(100000, 100000);
    EXPECT_FALSE(a.isActive());
    a.setSize(100, 50);
    EXPECT_TRUE(a.isActive());
    EXPECT_EQ(a.getImage().getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
}

TEST(RLottieAnimation, RenderingDrawsTheCurrentFrameAtHalfScale)
{
    RLottieAnimation a(nullptr, mivo::test::redSquareLottie());
    // The frame is rendered at 200 x 200 and drawn back onto the 100 x 100 canvas, so the
    // coordinates below are canvas pixels.
    a.setScaleFactor(2.0f);
    a.setSize(100, 100);

    struct Case
    {
        int frame;
        // A clear point with a negative x means there is none to check: at frame 0 the square
        // covers the whole canvas. At frame 59 it starts at x 50, so x 60 is red and x 20 is
        // transparent.
        juce::Point<int> red, clear;
    };

    // The square's left edge moves from x 0 at frame 0 (covering all) to x 50 at the last frame.
    const Case cases[] = { { 0, { 10, 50 }, { -1, -1 } }, { 59, { 60, 50 }, { 20, 50 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frame);
        juce::Image canvas(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(canvas);
        a.setFrame(c.frame);
        a.render(g, {});
        EXPECT_EQ(canvas.getPixelAt(c.red.x, c.red.y), juce::Colours::red);
        EXPECT_EQ(canvas.getPixelAt(90, 90), juce::Colours::red);

        if (c.clear.x >= 0)
            EXPECT_EQ(canvas.getPixelAt(c.clear.x, c.clear.y).getAlpha(), 0);
    }
}

TEST(ScriptPanelAnimation, TheAnimationGivesItsDataAndClampsItsFrame)
{
    AnimationRig rig;
    auto& ui = rig.ui;
    auto* p = rig.panel;

    // Kept on purpose: the panel hands out one data object and updates it in place, so this
    // variable shows the new values after setAnimation.
    const auto without = ui.run("p.getAnimationData()");
    EXPECT_FALSE((bool) without["active"]);
    EXPECT_EQ((int) without["numFrames"], 0);
    EXPECT_EQ((int) without["currentFrame"], 0);
    EXPECT_EQ((int) without["frameRate"], 0);
    EXPECT_EQ(ui.run("p.getAnimationData()").getObject(), without.getObject());

    ui.run("p.setAnimation(lottie)");
    EXPECT_EQ(rig.listener.animations, 1);
    EXPECT_TRUE(p->isAnimationActive());
    ASSERT_NE(p->getAnimation().get(), nullptr);
    // The panel is 100 x 50 here and the animation renders at twice that size.
    EXPECT_EQ(p->getAnimation()->getImage().getBounds(), juce::Rectangle<int>(0, 0, 200, 100));

    // The object from the first call follows.
    EXPECT_TRUE((bool) without["active"]);
    EXPECT_EQ((int) without["numFrames"], 60);
    EXPECT_DOUBLE_EQ((double) without["frameRate"], 30.0);

    struct Case
    {
        int requested, shown;
    };

    // The last frame is 59: one past it would be no frame of the animation.
    for (const auto& c : { Case { 10, 10 }, Case { 75, 59 }, Case { -3, 0 }, Case { 60, 59 } })
    {
        SCOPED_TRACE(c.requested);
        ui.run("p.setAnimationFrame(" + juce::String(c.requested) + ")");
        EXPECT_EQ((int) ui.run("p.getAnimationData().currentFrame"), c.shown);
        // The clamped number is what the script reads and also what the animation itself holds, so
        // the two cannot drift apart.
        EXPECT_EQ(p->getAnimation()->getCurrentFrame(), c.shown);
    }

    // Resizing the panel resizes the animation.
    ui.run("p.set(\"width\", 150)");
    EXPECT_EQ(p->getAnimation()->getSize(), juce::Point<int>(150, 50));

    // Unreadable data still makes an inactive animation; empty data removes it.
    ui.run("p.setAnimation(\"{}\")");
    // One more than before, so neither the four frame calls nor the resize were reported as a
    // change of animation.
    EXPECT_EQ(rig.listener.animations, 2);
    EXPECT_NE(p->getAnimation().get(), nullptr);
    EXPECT_FALSE((bool) ui.run("p.getAnimationData().active"));

    ui.run("p.setAnimation(\"\")");
    EXPECT_EQ(rig.listener.animations, 3);
    EXPECT_EQ(p->getAnimation().get(), nullptr);
    EXPECT_EQ((int) ui.run("p.getAnimationData().numFrames"), 0);
}

TEST(ScriptPanelAnimation, SetValueWithUndoTakesNumbersAndObjects)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\", 0, 0);\n"
                           "const p = Content.addPanel(\"P\", 0, 0);\n"
                           "var changes = [];\n",
                           "function onControl(c, v) { changes.push(v); }")
                    .wasOk());
    // Works off callbacks left over from compiling, then empties the list, so that later entries
    // come from the undoable calls.
    ui.deliverChanges();
    ui.runJobs();
    ui.run("changes.clear()");

    auto* p = ui.component<Content::ScriptPanel>("P");
    auto* um = mc.getControlUndoManager();
    // Leaves only the two transactions below to undo.
    um->clearUndoHistory();

    // A number goes through the processor's attribute of the panel's index.
    um->beginNewTransaction();
    ui.run("p.setValueWithUndo(0.2, 0.8, \"x\")");
    // The new value is there as soon as the call returns; only the control callback waits for the
    // delivery below.
    EXPECT_FLOAT_EQ((float) (double) p->getValue(), 0.8f);
    // A transaction of its own, so each undo() below takes back one call and not both.
    um->beginNewTransaction();
    ui.run("p.setValueWithUndo([1], [2], \"x\")");
    EXPECT_EQ((int) p->getValue()[0], 2);
    ui.deliverChanges();
    ui.runJobs();
    const int afterPerform = ui.global("changes").size();
    EXPECT_GE(afterPerform, 1);

    ASSERT_TRUE(um->undo());
    // Undo restores the old value passed in the call, [1], and not the 0.8 the panel held before
    // it.
    EXPECT_EQ((int) p->getValue()[0], 1);
    ui.deliverChanges();
    ui.runJobs();
    // Undoing runs the control callback as well, so the script hears about the restored value.
    EXPECT_GT(ui.global("changes").size(), afterPerform);

    ASSERT_TRUE(um->undo());
    EXPECT_FLOAT_EQ((float) (double) p->getValue(), 0.2f);

    // The events themselves: the panel's index as attribute, nothing once the panel is gone.
    mivo::UndoableControlEvent plain(&ui, 1, 0.2f, 0.8f);
    // The panel was added after the knob, so its index is 1.
    EXPECT_EQ(plain.getAttributeIndex(), 1);
    Content::ScriptPanel::Ptr child = p->addChildPanel();
    mivo::PanelComplexDataUndoEvent complex(child.get(), juce::var(), juce::var(), -1);
    EXPECT_TRUE(complex.perform());
    // The parent's hold and the local pointer both have to go before the panel does. The event
    // then finds no panel, and perform() and undo() return false.
    child->removeFromParent();
    child = nullptr;
    EXPECT_FALSE(complex.perform());
    EXPECT_FALSE(complex.undo());
}

TEST(ScriptPanelAnimation, DragsNeedAPathAndInternalDragsAlwaysAnswerTrue)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n").wasOk());

    struct Case
    {
        const char* call;
        bool result;
    };

    // An external drag without a usable path returns false, for an empty list as well as for a
    // number. An internal drag takes a number or an object as its data and returns true for both.
    for (const auto& c : { Case { "p.startExternalFileDrag([], false, 0)", false }, Case { "p.startExternalFileDrag(5, false, 0)", false },
                           Case { "p.startInternalDrag(5)", true }, Case { "p.startInternalDrag({})", true } })
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ((bool) ui.run(c.call), c.result);
    }
}
