// The engine slider: its display modes and texts, and its binding to a real interface script
// processor, driven by mouse and key events in a real window.

#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/WidgetScriptRig.h"
#include "ui/widgets/WidgetWindow.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mivo;

// Builds a fresh, unbound slider for each table row, so a mode's text must come from the mode and
// the value alone. Tests declared with TEST work on such loose sliders, while those declared with
// TEST_F use the fixture's slider, which is bound to attribute 0 of a script processor and placed
// in a window.
TEST(MvSlider, ValuesShowAsTheTextOfTheirMode)
{
    struct Case
    {
        int mode;
        double value;
        const char* text;
    };

    // The rows pin the places where the format changes: 20 Hz keeps one decimal, 999.4 Hz drops
    // it, and 1000 Hz is already shown in kHz. Tempo values are indices, so 19, one past the end
    // of that mode's range, has no name. The percentage is cut, not rounded: 0.429 gives 42%,
    // where rounding 42.9 would give 43%.
    const Case cases[] = {
        { MvSlider::Frequency, 20.0, "20.0 Hz" },
        { MvSlider::Frequency, 999.4, "999 Hz" },
        { MvSlider::Frequency, 1000.0, "1.0 kHz" },
        { MvSlider::Frequency, 2500.0, "2.5 kHz" },
        { MvSlider::Decibel, -12.5, "-12.5 dB" },
        { MvSlider::Time, 250.0, "250 ms" },
        { MvSlider::TempoSync, 9.0, "1/8T" },
        { MvSlider::TempoSync, 0.0, "1/1" },
        { MvSlider::TempoSync, 19.0, "Invalid" },
        { MvSlider::Linear, 0.5, "0.50" },
        { MvSlider::Discrete, 1.0, "1" },
        { MvSlider::NormalizedPercentage, 0.429, "42%" },
    };

    for (const auto& c : cases)
    {
        MvSlider s("S");
        s.setDisplayMode(c.mode);
        // The comparison is between a juce::String and a C string, so it compares characters, not
        // pointers. The mode and value are streamed to identify the failing row.
        EXPECT_EQ(s.getTextFromValue(c.value), c.text) << c.mode << " " << c.value;
    }
}

TEST(MvSlider, PanTextFollowsTheSignOfTheStoredValue)
{
    MvSlider s("Pan");
    s.setDisplayMode(MvSlider::Pan);

    for (double v : { -50.0, 50.0, 0.0 })
    {
        // The value is stored before its text is requested, because the side letter is expected to
        // depend on what the slider holds.
        s.setValue(v, juce::sendNotificationSync);
        // The number keeps its minus sign next to the letter, so -50 reads "-50L" and 50 reads
        // "50R". Zero is not greater than zero and therefore falls on the left as "0L".
        EXPECT_EQ(s.getTextFromValue(v), juce::String((int) v) + (v > 0.0 ? "R" : "L"));
    }
}

TEST(MvSlider, TypedTextConvertsBackInEachMode)
{
    struct Case
    {
        int mode;
        const char* text;
        double value;
    };

    // Units scale the number back: "2.5 kHz" must return 2500, not 2.5. A percentage may be typed
    // without its sign and is divided by 100, so "42" becomes 0.42. The tempo name "1/8T" returns
    // index 9, the reverse of the text test above.
    const Case cases[] = {
        { MvSlider::Frequency, "2.5 kHz", 2500.0 }, { MvSlider::Frequency, "440 Hz", 440.0 },
        { MvSlider::TempoSync, "1/8T", 9.0 },      { MvSlider::TempoSync, "1/5", 5.0 },
        { MvSlider::NormalizedPercentage, "42", 0.42 }, { MvSlider::Decibel, "-6 dB", -6.0 },
    };

    for (const auto& c : cases)
    {
        MvSlider s("S");
        s.setDisplayMode(c.mode);
        EXPECT_NEAR(s.getValueFromText(c.text), c.value, 1e-9) << c.text;
    }
}

TEST(MvSlider, EachModeHasItsRangeStepAndSkew)
{
    struct Case
    {
        int mode;
        double start, end, interval, skew;
    };

    // In a JUCE slider, the skew is the power applied to the proportion of the range, so the value
    // halfway along the travel satisfies proportion^skew = 0.5. For Frequency, 0.2663 puts about
    // 1500 Hz there: 1480 / 19980 is about 0.074, and 0.074^0.2663 is about 0.5. A skew of 1.0 is
    // linear. A factor above 1, as for Decibel, gives the upper end more of the travel.
    const Case cases[] = {
        { MvSlider::Frequency, 20.0, 20000.0, 1.0, 0.2663 },  { MvSlider::Decibel, -100.0, 0.0, 0.1, 3.4928 },
        { MvSlider::Time, 0.0, 20000.0, 1.0, 0.2314 },        { MvSlider::TempoSync, 0.0, 18.0, 1.0, 1.0 },
        { MvSlider::Linear, 0.0, 1.0, 0.01, 1.0 },            { MvSlider::Discrete, 0.0, 1.0, 1.0, 1.0 },
        { MvSlider::Pan, -100.0, 100.0, 1.0, 1.0 },           { MvSlider::NormalizedPercentage, 0.0, 1.0, 0.01, 1.0 },
    };

    for (const auto& c : cases)
    {
        MvSlider s("S");
        s.setDisplayMode(c.mode);
        EXPECT_EQ(s.getMinimum(), c.start) << c.mode;
        EXPECT_EQ(s.getMaximum(), c.end) << c.mode;
        EXPECT_DOUBLE_EQ(s.getInterval(), c.interval) << c.mode;
        // The expected skews are rounded to four decimals, hence the wider tolerance here than for
        // the limits and the step.
        EXPECT_NEAR(s.getSkewFactor(), c.skew, 1e-4) << c.mode;
        // The skew is held to the same value through the range object, so the two ways of reading
        // it must not drift apart.
        EXPECT_NEAR(s.getValueRange().skew, c.skew, 1e-4) << c.mode;
    }
}

TEST(MvSlider, ARangeWithAMiddleSkewsOnlyWhenTheMiddleLiesInside)
{
    struct Case
    {
        double min, max, middle, skew;
    };

    // The skew is ln 0.5 / ln p, where p is the middle's proportion of the range. For -1 in
    // -10..10, p = 9 / 20 = 0.45. A middle at the start gives ln 0, one at the end gives a
    // division by ln 1 = 0, and one outside has no valid proportion, so these three must fall back
    // to a linear 1.0. The last row is a valid middle whose p of 0.5 yields 1.0 by the formula
    // itself.
    const Case cases[] = {
        { -10.0, 10.0, -1.0, 0.868053 }, // ln 0.5 / ln 0.45
        { 0.0, 1.0, 0.0, 1.0 },          // at the start
        { 0.0, 1.0, 1.0, 1.0 },          // at the end
        { 0.0, 1.0, 2.0, 1.0 },          // outside
        { 0.0, 100.0, 50.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        MvSlider s("S");
        s.setDisplayMode(MvSlider::Linear, c.min, c.max, c.middle, 0.01);
        EXPECT_NEAR(s.getSkewFactor(), c.skew, 1e-6) << c.middle;
    }
}

//==============================================================================
// Outside the anonymous namespace: the tests derive from it in a unity batch.
class SliderWindow : public ::testing::Test
{
protected:
    // Builds the rig first, as the slider binds to its processor, and adds the slider to the
    // window last, once it is fully set up. The built-in text box is turned off, so a text box
    // found later by a test is the editor opened by a shift-click. Tests start from the
    // attribute's default of 0.25.
    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_DISPLAY();
        rig = std::make_unique<test::WidgetScriptRig>();
        window = std::make_unique<test::WidgetWindow>();
        slider = std::make_unique<MvSlider>("K1");
        slider->bindToAttribute(rig->processor, 0, "K1");
        slider->setDisplayMode(MvSlider::Linear, 0.0, 1.0, MvSlider::notGiven, 0.01);
        slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        // The attribute is read only after the range is set, since a JUCE slider constrains its
        // value to the range in force at that moment.
        slider->refreshFromAttribute(juce::dontSendNotification);
        window->add(*slider, { 20, 20, 80, 80 });
    }

    // Destroys in the reverse order of creation: the slider goes while its parent window and the
    // processor it is bound to still exist. GoogleTest also runs this after a skipped SetUp, when
    // the pointers are still null and reset() does nothing.
    void TearDown() override
    {
        slider.reset();
        window.reset();
        rig.reset();
    }

    // Reads the processor directly, so a test can tell whether a change went beyond the slider's
    // own value.
    float attribute() const { return rig->processor->getAttribute(0); }

    std::unique_ptr<test::WidgetScriptRig> rig;
    std::unique_ptr<test::WidgetWindow> window;
    std::unique_ptr<MvSlider> slider;
};

namespace
{
/** Records every value the slider's listeners hear. */
struct ValueRecorder : public juce::Slider::Listener
{
    // Registers for the lifetime of the recorder, which must end before the slider's. As a local
    // of a test body it does, because the fixture releases the slider later, in TearDown.
    explicit ValueRecorder(juce::Slider& s) : slider(s) { slider.addListener(this); }
    ~ValueRecorder() override { slider.removeListener(this); }
    void sliderValueChanged(juce::Slider* s) override { values.push_back(s->getValue()); }

    juce::Slider& slider;
    std::vector<double> values;
};
} // namespace

TEST_F(SliderWindow, BindingShowsTheAttributeAndUsesItsDefaultOnDoubleClick)
{
    EXPECT_EQ(slider->getName(), "K1");
    EXPECT_EQ(slider->getDoubleClickReturnValue(), 0.25);
    EXPECT_TRUE(slider->isDoubleClickReturnEnabled());

    // Written without notification, so the slider is brought up to date by the explicit refresh
    // that follows. Moving away from 0.25 first also makes the later reset a visible change.
    rig->processor->setAttribute(0, 0.6f, juce::dontSendNotification);
    slider->refreshFromAttribute(juce::dontSendNotification);
    EXPECT_NEAR(slider->getValue(), 0.6, 1e-6);

    const auto callsBefore = rig->calls().size();
    const auto centre = window->input.centreOf(*slider);
    // Two clicks at the same point, with no wait between them, form the double-click.
    window->input.click(centre);
    window->input.click(centre);

    EXPECT_NEAR(slider->getValue(), 0.25, 1e-6);
    EXPECT_NEAR(attribute(), 0.25f, 1e-6f);
    // The script callback is waited for, not read at once, while the attribute above must already
    // hold the new value.
    ASSERT_TRUE(rig->waitForCalls(callsBefore + 1));
    EXPECT_NEAR(rig->calls().back().value, 0.25, 1e-6);

    // The reset is one undo step back to the value before it.
    EXPECT_TRUE(rig->mc.getControlUndoManager()->undo());
    EXPECT_NEAR(attribute(), 0.6f, 1e-6f);
}

TEST_F(SliderWindow, ADragWritesEveryChangeRunsOnControlOncePerChangeAndLeavesOneUndoStep)
{
    rig->processor->setAttribute(0, 0.2f, juce::dontSendNotification);
    slider->refreshFromAttribute(juce::dontSendNotification);
    // Empties the history so that the undo checks at the end see nothing but this drag.
    rig->mc.getControlUndoManager()->clearUndoHistory();
    const auto callsBefore = rig->calls().size();

    ValueRecorder recorder(*slider);
    auto p = window->input.centreOf(*slider);
    window->input.press(p);

    // Ten moves of 12 pixels make 120 pixels of travel in small steps, giving a series of
    // intermediate values and not a single jump.
    for (int i = 0; i < 10; ++i)
    {
        p.x += 12.0f;
        window->input.drag(p);
        // Each intermediate value is in the attribute as soon as the slider has it.
        EXPECT_NEAR(attribute(), (float) slider->getValue(), 1e-6f);
    }

    window->input.release(p);

    // The count is a lower bound because a move need not produce exactly one change. The later
    // checks use the recorded number, not the ten moves.
    ASSERT_GE(recorder.values.size(), 5u);
    EXPECT_GT(slider->getValue(), 0.6);
    EXPECT_NEAR(attribute(), (float) slider->getValue(), 1e-6f);

    ASSERT_TRUE(rig->waitForCalls(callsBefore + recorder.values.size()));
    // Waiting for the expected number of calls cannot reveal one too many. The extra 100 ms gives
    // a surplus callback time to arrive before the exact count is compared.
    test::pumpMessages(100);
    const auto calls = rig->calls();
    ASSERT_EQ(calls.size(), callsBefore + recorder.values.size()) << "one onControl per change, none for the release";

    // Pairs callbacks with recorded values by position, so a reordered, merged or skipped
    // intermediate value fails even when the total is right.
    for (size_t i = 0; i < recorder.values.size(); ++i)
    {
        EXPECT_EQ(calls[callsBefore + i].name, "K1");
        EXPECT_NEAR(calls[callsBefore + i].value, recorder.values[i], 1e-6);
    }

    auto& undo = *rig->mc.getControlUndoManager();
    // All the writes of the drag must have merged into one action: a single undo goes straight
    // back to 0.2, not to the last intermediate value, and leaves nothing more to undo.
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1);
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(attribute(), 0.2f, 1e-6f);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(SliderWindow, WithoutUndoADragWritesTheAttributeAndLeavesNoUndoStep)
{
    // Only the undo recording is switched off; the drag must still reach the attribute.
    slider->setUndoable(false);
    rig->mc.getControlUndoManager()->clearUndoHistory();

    auto p = window->input.centreOf(*slider);
    window->input.press(p);
    window->input.drag(p.translated(40.0f, 0.0f));
    window->input.release(p.translated(40.0f, 0.0f));

    EXPECT_GT(slider->getValue(), 0.1);
    EXPECT_NEAR(attribute(), (float) slider->getValue(), 1e-6f);
    EXPECT_FALSE(rig->mc.getControlUndoManager()->canUndo());
}

TEST_F(SliderWindow, ShiftClickOpensTheValueEditorWhoseTextIsAppliedOnReturn)
{
    const auto centre = window->input.centreOf(*slider);
    window->input.click(centre, juce::ModifierKeys::shiftModifier);

    auto* box = slider->getTextBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->getParentComponent(), slider.get());
    // The editor spans the full width and is centred vertically: in the 80 pixel high slider, a 20
    // pixel box starts at (80 - 20) / 2 = 30.
    EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(0, 30, 80, 20));
    EXPECT_EQ(box->getText(), slider->getTextFromValue(slider->getValue()));
    EXPECT_NEAR(slider->getValue(), 0.25, 1e-9) << "a shift-click does not move the knob";

    // Key events go to the focused component, so typing has to wait until the editor has the
    // focus.
    ASSERT_TRUE(test::pumpUntil([&] { return box->hasKeyboardFocus(false); }, 2000)) << "the editor takes the focus";
    const auto callsBefore = rig->calls().size();

    // The editor opens with the current value as its text. Finding exactly "0.75" afterwards shows
    // that typing replaces that text and does not append to it.
    window->input.type("0.75");
    EXPECT_EQ(box->getText(), "0.75");
    window->input.key(juce::KeyPress(juce::KeyPress::returnKey));
    // The editor closes while messages are being pumped. The pointer in box must not be used after
    // this, as the slider no longer holds that editor.
    ASSERT_TRUE(test::pumpUntil([&] { return slider->getTextBox() == nullptr; }, 2000));

    EXPECT_NEAR(slider->getValue(), 0.75, 1e-9);
    EXPECT_NEAR(attribute(), 0.75f, 1e-6f);
    ASSERT_TRUE(rig->waitForCalls(callsBefore + 1));
    EXPECT_NEAR(rig->calls().back().value, 0.75, 1e-6);
}

TEST_F(SliderWindow, TypedValuesOutsideTheRangeOrCancelledWithEscapeAreDropped)
{
    struct Case
    {
        const char* text;
        int key;
        double expected;
    };

    // The rows run in order on one slider, so each starts from the result of the row before. The
    // first moves the value from 0.25 to 1.0, and the rest must leave it there. Escape drops "0.3"
    // although it is within the range.
    const Case cases[] = {
        { "1", juce::KeyPress::returnKey, 1.0 }, // the end of the range is accepted
        { "1.5", juce::KeyPress::returnKey, 1.0 },
        { "abc", juce::KeyPress::returnKey, 1.0 },
        { "0.3", juce::KeyPress::escapeKey, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Without the pause, the click could pair with the previous row's click at the same point
        // and become a double-click, which resets the value to its default of 0.25.
        window->input.waitOutDoubleClick();
        window->input.click(window->input.centreOf(*slider), juce::ModifierKeys::shiftModifier);
        ASSERT_NE(slider->getTextBox(), nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return slider->getTextBox()->hasKeyboardFocus(false); }, 2000));
        window->input.type(c.text);
        window->input.key(juce::KeyPress(c.key));
        ASSERT_TRUE(test::pumpUntil([&] { return slider->getTextBox() == nullptr; }, 2000)) << c.text;
        EXPECT_NEAR(slider->getValue(), c.expected, 1e-9) << c.text;
        EXPECT_NEAR(attribute(), (float) c.expected, 1e-6f) << c.text;
    }
}

TEST_F(SliderWindow, NarrowSlidersAndDisabledTextEntryOpenNoEditorAndDoNotMove)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        // Each variant changes one condition only: variant 0 is 25 pixels wide with text entry
        // enabled, variant 1 is back at 80 pixels with text entry disabled. Either condition alone
        // must keep the editor closed.
        slider->setBounds(20, 20, variant == 0 ? 25 : 80, 80);
        slider->setTextBoxEnabled(variant != 0 ? false : true);
        window->input.waitOutDoubleClick();
        window->input.click(window->input.centreOf(*slider), juce::ModifierKeys::shiftModifier);
        EXPECT_EQ(slider->getTextBox(), nullptr) << variant;
        EXPECT_NEAR(slider->getValue(), 0.25, 1e-9) << variant;
    }
}

TEST_F(SliderWindow, RightClicksNeverMoveTheValue)
{
    // They open the context menu instead (answered here, so no menu stays open).
    test::ChoosingMenuPresenter menus(0);
    window->input.rightPress(window->input.centreOf(*slider));
    // A click with ctrl held counts as a right click here, so it must open a menu of its own and
    // bring the count to two.
    window->input.click(window->input.centreOf(*slider), juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE(test::pumpUntil([&] { return menus.numShown == 2; }));
    EXPECT_NEAR(slider->getValue(), 0.25, 1e-9);
    EXPECT_NEAR(attribute(), 0.25f, 1e-9f);
}

TEST_F(SliderWindow, EnabledStateFollowsTheOwnerAndReadOnlyMacros)
{
    auto* macros = rig->mc.getMacroChain();
    ASSERT_NE(macros, nullptr);

    struct Case
    {
        bool scriptEnabled;
        int macro;
        bool readOnly;
        bool enabled;
    };

    // The knob is enabled only if the script allows it and no read-only macro holds it. A macro of
    // -1 means no connection. A writable macro leaves the script's choice in force, as the last
    // two rows show.
    const Case cases[] = {
        { true, -1, false, true },
        { false, -1, false, false },
        { true, 2, true, false }, // a read-only macro locks the knob
        { true, 3, false, true },
        { false, 3, false, false },
    };

    for (const auto& c : cases)
    {
        // The macro chain lives as long as the fixture, so connections from earlier rows are
        // removed first. Otherwise the read-only macro 2 would still lock the knob in the rows for
        // macro 3.
        for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
            macros->getMacroControlData(i)->removeAllParametersWithProcessor(rig->processor);

        slider->clearMacroBadge();

        if (c.macro >= 0)
            macros->getMacroControlData(c.macro)->addParameter(rig->processor, 0, "K1", { 0.0, 1.0 }, c.readOnly, false,
                                                               juce::sendNotificationSync);

        // Both sources of the enabled state are in place before the refresh, so the result checked
        // below reflects their combination.
        slider->setScriptEnabled(c.scriptEnabled);
        slider->refreshFromAttribute(juce::dontSendNotification);

        EXPECT_EQ(slider->isEnabled(), c.enabled) << c.macro << c.readOnly << c.scriptEnabled;
        EXPECT_EQ(slider->findConnectedMacro(), c.macro);
        EXPECT_EQ(slider->getConnectedMacro(), c.macro) << "the connection reaches the badge";
        EXPECT_EQ(slider->getMacroBadge().isVisible(), c.macro >= 0);
        // Macros are counted from 0 but shown from 1, so macro 2 reads 3. With no connection, -1 +
        // 1 gives 0.
        EXPECT_EQ(slider->getMacroBadge().getNumber(), c.macro + 1);
    }
}

TEST_F(SliderWindow, ADragMovesAWritableMacroButNotAReadOnlyOne)
{
    auto* macros = rig->mc.getMacroChain();

    for (bool readOnly : { false, true })
    {
        macros->getMacroControlData(1)->removeAllParametersWithProcessor(rig->processor);
        // Puts the macro back to zero for each pass. The writable pass leaves it at 63.5, which
        // would otherwise make the read-only pass fail.
        macros->setMacroValue(1, 0.0f, juce::dontSendNotification);
        macros->getMacroControlData(1)->addParameter(rig->processor, 0, "K1", { 0.0, 1.0 }, readOnly, false,
                                                     juce::sendNotificationSync);
        slider->setValue(0.0, juce::dontSendNotification);
        slider->setScriptEnabled(true);
        slider->refreshFromAttribute(juce::dontSendNotification);

        // A disabled (locked) knob ignores the drag; an unlocked one drives the macro.
        slider->setValue(0.5, juce::sendNotificationSync);
        // Macro values run to 127, so a slider value of 0.5 on a 0..1 range becomes 0.5 * 127 =
        // 63.5.
        EXPECT_NEAR(macros->getMacroControlData(1)->getValue(), readOnly ? 0.0f : 63.5f, 1e-3f) << readOnly;
    }
}

TEST_F(SliderWindow, AMacroConnectionMadeOnAnotherThreadReachesTheBadgeOnTheMessageThread)
{
    auto* macros = rig->mc.getMacroChain();
    std::thread loader([&] {
        macros->getMacroControlData(4)->addParameter(rig->processor, 0, "K1", { 0.0, 1.0 }, false, false,
                                                     juce::sendNotificationSync);
    });
    // Joining first means the connection is complete before anything is checked. No messages have
    // been pumped since, so an update handed to the message thread is still pending and the badge
    // must show no macro yet.
    loader.join();

    EXPECT_EQ(slider->getConnectedMacro(), -1) << "not from the loading thread";
    ASSERT_TRUE(test::pumpUntil([&] { return slider->getConnectedMacro() == 4; }));
    EXPECT_TRUE(slider->getMacroBadge().isVisible());
    EXPECT_EQ(slider->getMacroBadge().getNumber(), 5);
}

TEST(MvSlider, TheBadgeIsMadeWhenAMacroFirstConnectsAndSitsBelowTheSlidersOwnParts)
{
    MvSlider fresh("Fresh", true);
    fresh.setBounds(0, 0, 60, 40);
    // The slider already has child components of its own, so the badge is detected as one more
    // than this starting count.
    const int childrenBefore = fresh.getNumChildComponents();
    EXPECT_EQ(fresh.findMacroBadge(), nullptr) << "no badge before any macro";

    fresh.clearMacroBadge();
    EXPECT_EQ(fresh.findMacroBadge(), nullptr) << "clearing makes none";

    fresh.showMacroBadge(2);
    auto* badge = fresh.findMacroBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(fresh.getNumChildComponents(), childrenBefore + 1);
    // JUCE paints children in index order, so index 0 is the back, behind the slider's other
    // parts.
    EXPECT_EQ(fresh.getIndexOfChildComponent(badge), 0) << "the text box stays above it";
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->getNumber(), 3);
    EXPECT_EQ(badge->getBounds(), fresh.getLocalBounds());
    // Both flags start as true, so a false result below must have been written by the call.
    bool clicks = true, childClicks = true;
    badge->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "clicks reach the slider";

    fresh.setBounds(0, 0, 90, 50);
    EXPECT_EQ(badge->getBounds(), fresh.getLocalBounds()) << "it follows the size";

    fresh.clearMacroBadge();
    // Clearing hides the badge and sets its number to 0 but does not delete it, so the same
    // pointer must come back and stays valid for the checks that follow.
    EXPECT_EQ(fresh.findMacroBadge(), badge) << "kept for the next connection";
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(badge->getNumber(), 0);
}
