// Gestures on the bound widgets beyond plain value changes: touch-and-hold, macro-learn mode,
// attributes driven by a global modulator, one undo step per gesture, and the knob texts.

#include "ui/widgets/BoundWidgetTestRig.h"

#include "modules/synths/GlobalModulatorContainer.h"

#include <gtest/gtest.h>

using namespace mivo;

TEST_F(BoundSliderWindow, TouchAndHoldOpensTheMenuOnTouchDevicesWhenThePressStaysWithinEightPixels)
{
    struct Case
    {
        DeviceType device;
        float travel;
        bool opens;
    };

    // The limit itself is excluded: 7 pixels of travel still open the menu, 8 don't. The desktop
    // case shows that the hold belongs to touch devices.
    const Case cases[] = {
        { DeviceType::iPad, 0.0f, true },
        { DeviceType::iPhone, 7.0f, true },
        { DeviceType::iPad, 8.0f, false },
        { DeviceType::Desktop, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        const test::ScopedDeviceType device(c.device);
        // Menus are counted from here, as earlier cases have already raised the total.
        const int before = menus.numShown;
        const auto centre = window->input.centreOf(*slider);
        // Without this pause the press could join the one from the case before as a double click.
        window->input.waitOutDoubleClick();
        window->input.press(centre);

        if (c.travel > 0.0f)
            window->input.drag(centre.translated(0.0f, -c.travel));

        // The hold is expected to run after 8 pixels of travel as well: moving doesn't stop it,
        // and the distance only decides whether a menu opens at its end.
        EXPECT_EQ(slider->isHoldRunning(), c.device != DeviceType::Desktop) << (int) c.device;

        // Not before the second is over.
        test::pumpMessages(500);
        EXPECT_EQ(menus.numShown, before) << "too early";

        // With the 500 ms above this waits up to 1700 ms, well past the second. Cases that must
        // not open a menu use up the whole time, which is what shows that none comes late.
        const bool opened = test::pumpUntil([&] { return menus.numShown > before; }, 1200);
        EXPECT_EQ(opened, c.opens) << (int) c.device << " " << c.travel;
        EXPECT_FALSE(slider->isHoldRunning());
        window->input.release(centre.translated(0.0f, -c.travel));
    }
}

TEST_F(BoundSliderWindow, ReleasingBeforeTheSecondCancelsTheHold)
{
    const test::ScopedDeviceType device(DeviceType::iPad);
    const auto centre = window->input.centreOf(*slider);
    window->input.press(centre);
    ASSERT_TRUE(slider->isHoldRunning());
    test::pumpMessages(300);
    window->input.release(centre);
    EXPECT_FALSE(slider->isHoldRunning());

    // Together with the 300 ms before the release this passes the full second, so a hold that was
    // still alive would have opened its menu by now.
    test::pumpMessages(1000);
    EXPECT_EQ(menus.numShown, 0);
}

TEST_F(BoundSliderWindow, ButtonsAndComboBoxesOpenTheMenuAfterAHoldEvenWhenThePointerMoved)
{
    const test::ScopedDeviceType device(DeviceType::iPad);
    auto& button = addButton(1, "B1", { 150, 20, 100, 28 });
    auto& box = addCombo({ 150, 100, 100, 28 });

    for (juce::Component* w : { (juce::Component*) &button, (juce::Component*) &box })
    {
        const int before = menus.numShown;
        const auto centre = window->input.centreOf(*w);
        window->input.waitOutDoubleClick();
        window->input.press(centre);
        // 20 pixels would be too far for the knob, whose limit is 8; the button and the combo box
        // have no such limit here.
        window->input.drag(centre.translated(20.0f, 0.0f));
        EXPECT_TRUE(test::pumpUntil([&] { return menus.numShown > before; }, 2000)) << w->getName();
        EXPECT_EQ(menus.target, w);
        window->input.release(centre.translated(20.0f, 0.0f));
        // Closes the menu and lets the messages run, so that the next widget's press doesn't meet
        // an open menu.
        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpMessages(20);
    }
}

TEST_F(BoundSliderWindow, InMacroLearnModeATouchedWidgetJoinsTheMacroInsteadOfChangingItsAttribute)
{
    auto* macros = rig->mc.getMacroChain();
    auto& button = addButton(1, "B1", { 150, 20, 100, 28 });
    auto& box = addCombo({ 150, 100, 100, 28 });

    // Read before learning starts; the loop below compares with these to show that no gesture
    // wrote through to the processor.
    const float initial[] = { attribute(0), attribute(1), attribute(2) };

    // The knob is on macro 1 already: learning for macro 3 moves it.
    macros->getMacroControlData(1)->addParameter(rig->processor, 0, "K1", { 0.0, 1.0 }, false, false, juce::sendNotificationSync);
    rig->mc.getMacroManager().macroLearnIndex = 3;

    window->input.click(window->input.centreOf(button));
    window->input.waitOutDoubleClick();

    const auto start = window->input.centreOf(*slider);
    window->input.press(start);
    window->input.drag(start.translated(0.0f, -30.0f));
    window->input.release(start.translated(0.0f, -30.0f));

    // The combo box is changed by a notifying call instead of through its menu, so learning has to
    // work on the value change as well as on mouse gestures.
    box.setSelectedId(3, juce::sendNotificationSync);

    for (int i = 0; i < 3; ++i)
    {
        auto* record = macros->getMacroControlData(3)->getParameterWithProcessorAndIndex(rig->processor, i);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_TRUE(record->isReadOnly()) << "learned connections are read-only";
        EXPECT_EQ(macros->getMacroIndexFor(rig->processor, i), 3);
        EXPECT_EQ(attribute(i), initial[i]) << i;
    }

    EXPECT_EQ(slider->getConnectedMacro(), 3);
    // Macro indices count from 0 and the badge from 1, so index 3 shows as 4.
    EXPECT_EQ(slider->getMacroBadge().getNumber(), 4);

    // Out of learn mode the same gestures write again.
    rig->mc.getMacroManager().macroLearnIndex = -1;
    // The learned connections go first, so that the click below acts on a plain button. The
    // refresh then aligns the button with its attribute without writing, so the click flips it
    // from the initial value: 0.5 or more becomes 0, less becomes 1.
    macros->getMacroControlData(3)->removeAllParametersWithProcessor(rig->processor);
    button.refreshFromAttribute(juce::dontSendNotification);
    window->input.waitOutDoubleClick();
    window->input.click(window->input.centreOf(button));
    EXPECT_EQ(attribute(1), initial[1] >= 0.5f ? 0.0f : 1.0f);
}

TEST_F(BoundSliderWindow, AKnobDrivenByAGlobalModulatorIgnoresLeftClicksButStillOpensItsMenu)
{
    auto* gmc = new GlobalModulatorContainer(&rig->mc, "GMC", 8);
    rig->mc.root.getHandler()->add(gmc, nullptr);
    auto* lfo = new test::VelocityMod(&rig->mc, "Vel", 8, Modulation::GainMode);
    gmc->getGainChain()->getHandler()->add(lfo, nullptr);
    gmc->connectToAttribute(lfo, rig->processor, 0, true);

    // Checked after the connection is made, so that the flag found set below can only come from
    // the gesture.
    EXPECT_FALSE(rig->mc.hasBeenChangedByUser());
    const auto start = window->input.centreOf(*slider);
    window->input.press(start);
    window->input.drag(start.translated(0.0f, -40.0f));
    window->input.release(start.translated(0.0f, -40.0f));

    // Value, attribute and undo history are checked separately: a blocked drag must neither move
    // the knob, nor reach the processor, nor leave an undo step behind.
    EXPECT_NEAR(slider->getValue(), 0.25, 1e-9);
    EXPECT_NEAR(attribute(0), 0.25f, 1e-9f);
    EXPECT_FALSE(rig->mc.getControlUndoManager()->canUndo());
    EXPECT_TRUE(rig->mc.hasBeenChangedByUser()) << "the press still counts as the user's";

    window->input.waitOutDoubleClick();
    window->input.rightPress(start);
    EXPECT_TRUE(test::pumpUntil([&] { return menus.numShown == 1; }));

    // Without the connection the knob moves again.
    gmc->connectToAttribute(lfo, rig->processor, 0, false);
    window->input.waitOutDoubleClick();
    window->input.press(start);
    window->input.drag(start.translated(0.0f, -40.0f));
    window->input.release(start.translated(0.0f, -40.0f));
    EXPECT_GT(slider->getValue(), 0.3);
}

TEST_F(BoundSliderWindow, EveryGestureIsAnUndoStepOfItsOwn)
{
    auto& momentary = addButton(1, "B1", { 150, 20, 100, 28 });
    // A momentary button writes 1 on the press and 0 on the release, so a single click makes two
    // changes.
    momentary.setMomentary(true);
    auto& undo = *rig->mc.getControlUndoManager();

    // Press and release within the controller's 500 ms transaction window: still two steps.
    const auto centre = window->input.centreOf(momentary);
    window->input.press(centre);
    window->input.release(centre);
    EXPECT_EQ(attribute(1), 0.0f);

    // Steps come back newest first: undoing the release gives 1, undoing the press gives 0, and
    // then nothing is left.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(attribute(1), 1.0f);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(attribute(1), 0.0f);
    EXPECT_FALSE(undo.canUndo());

    // A drag through three values, directly after a click on another widget: one step back
    // to the value before the drag.
    window->input.waitOutDoubleClick();
    window->input.click(centre);
    auto p = window->input.centreOf(*slider);
    window->input.waitOutDoubleClick();
    window->input.press(p);

    // Each offset is measured from the start point, so the drag passes 10, 20 and 30 pixels and
    // ends where the release happens.
    for (int i = 0; i < 3; ++i)
        window->input.drag(p.translated(0.0f, -10.0f * (float) (i + 1)));

    window->input.release(p.translated(0.0f, -30.0f));
    const float last = attribute(0);
    EXPECT_GT(last, 0.25f);
    EXPECT_NEAR(last, (float) slider->getValue(), 1e-6f);

    // One undo has to cover all three drag values. Landing on an intermediate value would mean the
    // drag was split, and an empty history that it was merged with the click.
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(attribute(0), 0.25f, 1e-6f);
    EXPECT_TRUE(undo.canUndo()) << "the clicks before are steps of their own";
}

TEST_F(BoundSliderWindow, AComboBoxOnAMacroMovesItOverTheWholeRangeOfItsItems)
{
    auto& box = addCombo({ 150, 100, 100, 28 });
    // Added before the range is read below, so the connection spans ids 1 to 4.
    box.addItem("D", 4);
    auto* macros = rig->mc.getMacroChain();
    macros->getMacroControlData(5)->addParameter(rig->processor, 2, "C1", box.getValueRange(), false, false,
                                                 juce::sendNotificationSync);

    // The macro runs from 0 to 127 over the ids: id 2 gives (2 - 1) / (4 - 1) * 127, about 42.3.
    // The attribute receives the id itself, not the macro value.
    for (auto [id, macroValue] : { std::pair { 1, 0.0f }, { 4, 127.0f }, { 2, 127.0f / 3.0f } })
    {
        box.setSelectedId(id, juce::sendNotificationSync);
        EXPECT_NEAR(macros->getMacroControlData(5)->getValue(), macroValue, 1e-3f) << id;
        EXPECT_EQ(attribute(2), (float) id);
    }
}

TEST(MvSliderTexts, ModesGiveTheirTextsRangesAndSkews)
{
    struct TextCase
    {
        int mode;
        double value;
        const char* text;
    };

    // A negative tempo index lies before the table: it reads as no tempo at all.
    for (const auto& c : { TextCase { MvSlider::Frequency, 20.0, "20.0 Hz" }, TextCase { MvSlider::Frequency, 999.4, "999 Hz" },
                           TextCase { MvSlider::Frequency, 1000.0, "1.0 kHz" }, TextCase { MvSlider::Frequency, 2500.0, "2.5 kHz" },
                           TextCase { MvSlider::TempoSync, 9.0, "1/8T" }, TextCase { MvSlider::TempoSync, 19.0, "Invalid" },
                           TextCase { MvSlider::TempoSync, -1.0, "Invalid" }, TextCase { MvSlider::TempoSync, -7.0, "Invalid" },
                           TextCase { MvSlider::NormalizedPercentage, 0.429, "42%" } })
    {
        MvSlider s("S");
        s.setDisplayMode(c.mode);
        EXPECT_EQ(s.getTextFromValue(c.value), c.text) << c.mode << " " << c.value;
    }

    // A range below zero reaches the negative indices through the script's own range.
    MvSlider tempo("T");
    tempo.setDisplayMode(MvSlider::TempoSync, -4.0, 18.0, MvSlider::notGiven, 1.0);
    EXPECT_EQ(tempo.getTextFromValue(-2.0), "Invalid");
    // Text and value go both ways: index 9 reads "1/8T" above, and that text leads back to 9 even
    // though this range starts at -4.
    EXPECT_EQ(tempo.getValueFromText("1/8T"), 9.0);

    MvSlider frequency("F");
    frequency.setDisplayMode(MvSlider::Frequency);
    // The unit counts when text is read back: 2.5 with "kHz" becomes 2500.
    EXPECT_DOUBLE_EQ(frequency.getValueFromText("2.5 kHz"), 2500.0);

    // A skew below 1 gives the low values more of the travel, as for frequency and time, and one
    // above 1 the high values, as for decibels. The expected numbers have five decimals, so the
    // tolerance is half of the last one.
    for (auto [mode, skew] : { std::pair { (int) MvSlider::Frequency, 0.26632 }, { (int) MvSlider::Decibel, 3.49279 },
                               { (int) MvSlider::Time, 0.23138 } })
    {
        MvSlider s("S");
        s.setDisplayMode(mode);
        EXPECT_NEAR(s.getSkewFactor(), skew, 5e-6) << mode;
    }
}
