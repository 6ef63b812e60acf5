// The slider-pack editor in a real window: bars, drags with interpolation, the right-button
// line, double-click resets, the flash of the displayed index and the value popup.

#include "ui/widgets/SliderPack.h"
#include "ui/widgets/WidgetWindow.h"

#include "toolkit/notifications/PooledUIUpdater.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Records the index of every change in order of arrival; -1 stands for a change of the pack as a
// whole rather than of one bar.
struct ChangeCounter : public SliderPackData::Listener
{
    void sliderPackChanged(SliderPackData*, int index) override { indexes.add(index); }
    juce::Array<int> indexes;
};

/** Ten sliders of 20 px in a 200 x 100 pack, with an undo manager and a pooled updater. */
struct PackRig
{
    // The pack is already built on the data when this body runs, so the new count has to reach it
    // as a change. The members' order matters too: updater, undo manager and data come before the
    // pack that uses them, and the window, declared last, is destroyed before the pack it shows.
    PackRig()
    {
        data->setUpdater(&updater);
        data->setUndoManager(&um);
        data->setNumSliders(10);
        window.add(pack, { 0, 0, 200, 100 });
        // The pack hears of the new count through the updater's timer, later on a loaded machine.
        pumpUntil([this] { return pack.getNumSliders() == 10; });
        pumpMessages(60);
    }

    // Reads the data and not the bars, so the tests can check the two apart.
    juce::Array<float> values() const
    {
        juce::Array<float> v;
        for (int i = 0; i < data->getNumSliders(); ++i)
            v.add(data->getValue(i));
        return v;
    }

    // A scale of 1.0 keeps image pixels equal to the pack's own coordinates.
    juce::Image snapshot() { return pack.createComponentSnapshot(pack.getLocalBounds(), true, 1.0f); }

    PooledUIUpdater updater;
    juce::UndoManager um;
    SliderPackData::Ptr data = new SliderPackData();
    SliderPack pack { data.get() };
    WidgetWindow window { 200, 100 };
};

float brightnessAt(const juce::Image& img, int x, int y)
{
    // Over black, as the pack shows on a dark interface.
    return juce::Colours::black.overlaidWith(img.getPixelAt(x, y)).getPerceivedBrightness();
}
} // namespace

TEST(SliderPackEditor, WithoutDataItEditsOneHundredAndTwentyEightBarsOfItsOwn)
{
    SliderPack pack;
    ASSERT_NE(pack.getData(), nullptr);
    EXPECT_EQ(pack.getNumSliders(), 128);
    EXPECT_EQ(pack.getData()->getRange(), juce::Range<double>(0.0, 1.0));

    // New bars start at 1.0, the top of the range; later tests rely on this when they expect
    // untouched bars to read 1.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(pack.getSlider(i)->getValue(), 1.0) << i;
}

TEST(SliderPackEditor, ItsBarsKeepARangeJuceAcceptsWhateverTheData)
{
    struct Case
    {
        double min, max, step;
    };

    // Collapsed, collapsed with a step, a negative step and a start that no width moves.
    const Case cases[] = { { 1.0, 1.0, 0.0 }, { 0.5, 0.5, 0.25 }, { 0.0, 1.0, -0.1 }, { 1.0e300, 1.0e300, 0.0 } };

    for (const auto& c : cases)
    {
        SliderPackData::Ptr data = new SliderPackData();
        data->setNumSliders(3);
        data->setRange(c.min, c.max, c.step);

        // Built with the range, and given it again.
        SliderPack pack(data.get());
        pack.updateSliderRange();

        for (int i = 0; i < pack.getNumSliders(); ++i)
        {
            // The bars need a strictly positive width, but the minimum must stay as given, so it
            // is the upper end that has to give way in a collapsed range.
            EXPECT_LT(pack.getSlider(i)->getMinimum(), pack.getSlider(i)->getMaximum()) << c.min << " " << i;
            EXPECT_EQ(pack.getSlider(i)->getMinimum(), c.min) << c.min << " " << i;
            EXPECT_GE(pack.getSlider(i)->getInterval(), 0.0) << c.min << " " << i;
        }
    }
}

TEST(SliderPackEditor, BarsAreLaidOutWithAGapAndDrawnToTheirValue)
{
    PackRig rig;
    ASSERT_EQ(rig.pack.getNumSliders(), 10);
    // Ten bars share 200 px, 20 px each: bar 3 starts at 3 * 20 = 60 and is 19 px wide, which
    // leaves a gap of 1 px.
    EXPECT_EQ(rig.pack.getSlider(3)->getBounds(), juce::Rectangle<int>(60, 0, 19, 100));

    rig.data->setValue(0, 0.5f, juce::sendNotificationSync);
    rig.data->setValue(1, 0.0f, juce::sendNotificationSync);
    const auto img = rig.snapshot();

    // Bar 0 is filled from y 50 down; above it, and all of bar 1, shows the background.
    EXPECT_GT(brightnessAt(img, 9, 75), brightnessAt(img, 9, 25) + 0.2f);
    EXPECT_NEAR(brightnessAt(img, 9, 25), brightnessAt(img, 29, 75), 0.05f);
    // The sample points x 9, 29 and 49 are the middles of bars 0, 1 and 2.
    EXPECT_GT(brightnessAt(img, 49, 25), brightnessAt(img, 29, 25) + 0.2f) << "bar 2 keeps 1.0";

    // A width array gives 10 %, 80 % and 10 % of the width, never below 5 px.
    rig.data->setNumSliders(3);
    pumpUntil([&] { return rig.pack.getNumSliders() == 3; });
    // The array holds the edges as shares of the width, one more than there are bars. Bar 1 runs
    // from 0.1 to 0.9, which is x 20 to 180 and so 160 px wide.
    rig.pack.setSliderWidths(juce::Array<juce::var>({ 0.0, 0.1, 0.9, 1.0 }));
    EXPECT_EQ(rig.pack.getSlider(0)->getBounds(), juce::Rectangle<int>(0, 0, 20, 100));
    EXPECT_EQ(rig.pack.getSlider(1)->getBounds(), juce::Rectangle<int>(20, 0, 160, 100));
    // The first share is 0.01 * 200 = 2 px, which the minimum raises to 5.
    rig.pack.setSliderWidths(juce::Array<juce::var>({ 0.0, 0.01, 0.99, 1.0 }));
    EXPECT_EQ(rig.pack.getSlider(0)->getWidth(), 5);
}

TEST(SliderPackEditor, AFastDragInterpolatesSkippedBarsAndEveryStepIsUndoable)
{
    PackRig rig;
    // Keeps the rig's own set-up out of the transaction, so the undo below takes back the drag
    // alone.
    rig.um.beginNewTransaction();
    rig.window.input.press({ 50.0f, 80.0f });  // slider 2 at 0.2
    rig.window.input.drag({ 150.0f, 20.0f });  // slider 7 at 0.8
    rig.window.input.release({ 150.0f, 20.0f });

    const auto v = rig.values();
    EXPECT_FLOAT_EQ(v[2], 0.2f);
    EXPECT_FLOAT_EQ(v[7], 0.8f);
    // The skipped bars lie on a straight line between the two ends: bar 4 gets 0.2 + 0.6 * 2 / 5 =
    // 0.44. The tolerance leaves room for rounding to two decimals.
    for (int i = 3; i < 7; ++i)
        EXPECT_NEAR(v[i], 0.2f + 0.6f * (float) (i - 2) / 5.0f, 0.0051f) << i;
    // Bar 8 lies beyond the end of the drag and keeps its first value.
    EXPECT_EQ(v[8], 1.0f);

    // Bars 2 to 7 make six; the bound is a minimum because a bar may be written more than once on
    // the way.
    EXPECT_GE(rig.um.getNumActionsInCurrentTransaction(), 6) << "one action per written bar";
    rig.um.undo();
    EXPECT_EQ(rig.values(), juce::Array<float>({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }));
    EXPECT_EQ(rig.pack.getSlider(4)->getValue(), 1.0) << "the bars follow the undone data";
}

TEST(SliderPackEditor, TheRightButtonLineSetsEveryCrossedBarAtItsCentre)
{
    PackRig rig;
    ChangeCounter counter;
    rig.data->addListener(&counter);

    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    auto& in = rig.window.input;
    // The pointer is first moved there without a button, so the next event is a press at the
    // line's start.
    in.mouse({ 1.0f, 1.0f }, {});
    in.mouse({ 1.0f, 1.0f }, right);
    in.mouse({ 100.0f, 50.0f }, right);
    EXPECT_EQ(rig.pack.getRightClickLine().getEnd(), juce::Point<float>(100.0f, 50.0f));
    EXPECT_EQ(rig.values()[0], 1.0f) << "nothing changes before the release";
    in.mouse({ 260.0f, 130.0f }, right); // outside: clamped to the editor
    EXPECT_EQ(rig.pack.getRightClickLine().getEnd(), juce::Point<float>(200.0f, 100.0f));
    // No modifiers means that the button is up: this is the release that writes the values.
    in.mouse({ 260.0f, 130.0f }, {});

    const auto v = rig.values();

    for (int i = 0; i < 10; ++i)
    {
        // Each bar is sampled at the middle of its 19 px. The line runs from (1, 1) to (200, 100),
        // so bar 0 has cx 9.5 and y of about 5.23, which gives a value of about 0.95.
        const auto cx = 20.0f * (float) i + 9.5f;
        const auto y = 1.0f + (cx - 1.0f) * 99.0f / 199.0f;
        EXPECT_NEAR(v[i], (100.0f - y) / 100.0f, 0.0051f) << i;
    }

    // After the release the line is reset, so nothing is left to draw.
    EXPECT_TRUE(rig.pack.getRightClickLine().getStart().isOrigin());
    // The line is reported as one change of the whole pack, and it may come later through the
    // updater, hence the wait.
    EXPECT_TRUE(pumpUntil([&] { return counter.indexes.contains(-1); }));
    EXPECT_EQ(rig.um.getNumActionsInCurrentTransaction(), 10);
    // The counter is a local that dies before the rig, so it must leave the data's listeners
    // first.
    rig.data->removeListener(&counter);
}

TEST(SliderPackEditor, DoubleClickResetsTheBarUnderTheMouseAndShiftResetsAll)
{
    PackRig rig;
    rig.data->setDefaultValue(0.3);

    for (int i = 0; i < 10; ++i)
        rig.data->setValue(i, 0.9f, juce::sendNotificationSync);

    // Across a width array the bar is the one presses find, not an equal share.
    rig.data->setNumSliders(3);
    pumpUntil([&] { return rig.pack.getNumSliders() == 3; });
    rig.pack.setSliderWidths(juce::Array<juce::var>({ 0.0, 0.1, 0.9, 1.0 }));
    // With edges at 20 and 180, x 30 falls in bar 1, while equal thirds of 66 px would make it bar
    // 0. At y 10 a click writes 0.9, the value already there, so 0.3 can come from the reset
    // alone.
    rig.window.input.click({ 30.0f, 10.0f });
    rig.window.input.click({ 30.0f, 10.0f });
    EXPECT_FLOAT_EQ(rig.data->getValue(1), 0.3f);
    EXPECT_FLOAT_EQ(rig.data->getValue(0), 0.9f);
    EXPECT_FLOAT_EQ(rig.data->getValue(2), 0.9f);
    EXPECT_EQ(rig.pack.getSlider(1)->getValue(), 0.3);

    // Without the pause, the next click could join the pair before it and count towards the wrong
    // double-click.
    rig.window.input.waitOutDoubleClick();
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    // The click is over bar 2, but with shift held bars 0 and 1 must go back to the default too.
    rig.window.input.click({ 190.0f, 10.0f }, shift);
    rig.window.input.click({ 190.0f, 10.0f }, shift);
    EXPECT_EQ(rig.values(), juce::Array<float>({ 0.3f, 0.3f, 0.3f }));
}

TEST(SliderPackEditor, TheValuePopupShowsIndexAndValueWithTheStepsDecimals)
{
    PackRig rig;
    // x 110 lies in the slot from 100 to 120, which is bar 5, and y 50 is half the height, so the
    // value is 0.5.
    rig.window.input.press({ 110.0f, 50.0f });
    EXPECT_EQ(rig.pack.getCurrentlyDraggedSliderIndex(), 5);
    EXPECT_EQ(rig.pack.getPopupText(), " #5: 0.50 ");

    // The popup box sits at the top right and is lighter than the bars around it.
    const auto img = rig.snapshot();
    // Both points have the same x near the right edge; the first is inside the popup box and the
    // second below it.
    EXPECT_GT(brightnessAt(img, 198, 9), brightnessAt(img, 198, 40));
    rig.window.input.release({ 110.0f, 50.0f });
    EXPECT_LT(brightnessAt(rig.snapshot(), 198, 9), brightnessAt(img, 198, 9));

    struct Case { double step; const char* text; };
    // The step sets both the value and the decimals: with 1.0, the half-way press snaps up to 1
    // and shows no decimals; with 0.001 it stays 0.5 and shows three.
    for (auto c : { Case { 1.0, " #5: 1 " }, Case { 0.001, " #5: 0.500 " } })
    {
        rig.data->setRange(0.0, 1.0, c.step);
        rig.pack.updateSliderRange();
        rig.window.input.waitOutDoubleClick();
        rig.window.input.press({ 110.0f, 50.0f });
        EXPECT_EQ(rig.pack.getPopupText(), c.text) << c.step;
        rig.window.input.release({ 110.0f, 50.0f });
    }
}

TEST(SliderPackEditor, ACallbackOnMouseUpSendsOneChangeAtTheRelease)
{
    PackRig rig;
    ChangeCounter counter;
    rig.data->addListener(&counter);
    rig.pack.setCallbackOnMouseUp(true);

    rig.window.input.press({ 10.0f, 80.0f });
    // The drag crosses bars 0 to 4, yet the listener must hear nothing until the button is up, and
    // then a single -1 instead of one index per bar.
    rig.window.input.drag({ 90.0f, 60.0f });
    EXPECT_TRUE(counter.indexes.isEmpty());
    rig.window.input.release({ 90.0f, 60.0f });
    EXPECT_EQ(counter.indexes, juce::Array<int>({ -1 }));
    // x 90 is in bar 4, and y 60 leaves 40 of the 100 px below it, so 0.4.
    EXPECT_FLOAT_EQ(rig.data->getValue(4), 0.4f);
    rig.data->removeListener(&counter);
}

TEST(SliderPackEditor, TheDisplayedIndexFlashesAndFadesOnlyWhenFlashingIsOn)
{
    PackRig rig;
    // At 0.3 the bars are filled from y 70 down, so the samples at y 85 below lie within the fill,
    // where flashed and plain bars can be compared.
    for (int i = 0; i < 10; ++i)
        rig.data->setValue(i, 0.3f, juce::sendNotificationSync);
    rig.data->setDisplayedIndex(3);
    ASSERT_TRUE(pumpUntil([&] { return rig.pack.getFlashIntensity(3) > 0.0f; }));

    // A slow machine may let the first fade step in before the flash is seen.
    EXPECT_GE(rig.pack.getFlashIntensity(3), SliderPack::flashStart - 2 * SliderPack::flashDecay);
    EXPECT_LE(rig.pack.getFlashIntensity(3), SliderPack::flashStart);

    // The white overlay lightens bar 3 against its neighbour while it lasts.
    const auto img = rig.snapshot();
    // x 69 is the middle of bar 3 and x 49 that of bar 2, which is not flashed.
    EXPECT_GT(brightnessAt(img, 69, 85), brightnessAt(img, 49, 85) + 0.1f);

    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(pumpUntil([&] { return rig.pack.getFlashIntensity(3) == 0.0f; }, 2000));
    // The wait allows 2000 ms so that a slow fade fails here, on the time it took, rather than in
    // the wait.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 600u);
    EXPECT_NEAR(brightnessAt(rig.snapshot(), 69, 85), brightnessAt(img, 49, 85), 0.02f);

    rig.data->setFlashActive(false);
    rig.data->setDisplayedIndex(4);
    // With flashing off the intensity is still set to its start value, but it neither decays nor
    // shows in the picture.
    ASSERT_TRUE(pumpUntil([&] { return rig.pack.getFlashIntensity(4) > 0.0f; }));
    pumpMessages(300);
    EXPECT_FLOAT_EQ(rig.pack.getFlashIntensity(4), SliderPack::flashStart) << "no fading while off";
    EXPECT_NEAR(brightnessAt(rig.snapshot(), 89, 85), brightnessAt(img, 49, 85), 0.02f) << "and no overlay";
}

TEST(SliderPackEditor, BarsDrawWhatAJuceSliderDrawsAndFollowTheirColours)
{
    // A bar of the pack against a plain slider set up alike, on the pack's look-and-feel: the
    // same picture with a transparent outline, with a visible one and after a colour change.
    SliderPack::SliderLookAndFeel laf;
    SliderPack::BarSlider bar("bar");
    juce::Slider plain("plain");

    // The cast gives both pointers one type, as the braced list needs, and the same calls then set
    // up both sliders.
    for (auto* s : { (juce::Slider*) &bar, &plain })
    {
        s->setLookAndFeel(&laf);
        s->setSliderStyle(juce::Slider::LinearBarVertical);
        s->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        s->setRange(0.0, 1.0, 0.01);
        s->setValue(0.4, juce::dontSendNotification);
        s->setSize(12, 60);
        // Half-transparent colours make the comparison cover the blending and the alpha of the
        // result, not just opaque fills.
        s->setColour(juce::Slider::backgroundColourId, juce::Colour(0x22000000));
        s->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s->setColour(juce::Slider::thumbColourId, juce::Colour(0x99ffffff));
        s->setColour(juce::Slider::trackColourId, juce::Colour(0xff884422));
    }

    auto render = [](juce::Component& c) {
        // The image starts out cleared, so whatever a slider leaves unpainted stays transparent
        // and is compared as well.
        juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(img);
        c.paintEntireComponent(g, true);
        return img;
    };

    // Counts the differing pixels over the whole picture and returns the bar's own rendering. The
    // callers check single pixels of it, because two pictures that miss the same thing would still
    // be equal.
    auto samePixels = [&](const char* what) {
        const auto a = render(bar), b = render(plain);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << what;
        return a;
    };

    samePixels("transparent outline");

    for (auto* s : { (juce::Slider*) &bar, &plain })
        s->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::red);

    const auto outlined = samePixels("red outline");
    // The point is on the left edge and above the fill, so its red comes from the outline and not
    // from the bar.
    EXPECT_EQ(outlined.getPixelAt(0, 5), juce::Colours::red) << "the outline is drawn when it shows";

    for (auto* s : { (juce::Slider*) &bar, &plain })
        s->setColour(juce::Slider::thumbColourId, juce::Colours::blue);

    const auto blue = samePixels("a new thumb colour");
    // At 0.4 of 60 px the fill covers the lowest 24 px, from y 36 down, so (6, 50) is inside it.
    EXPECT_GT(blue.getPixelAt(6, 50).getBlue(), blue.getPixelAt(6, 50).getRed()) << "the bar takes the new colour";
    // The colour the bar hands out must follow setColour as well, not keep the one from the first
    // rendering.
    EXPECT_EQ(bar.getBarColour(juce::Slider::thumbColourId), juce::Colours::blue);

    for (auto* s : { (juce::Slider*) &bar, &plain })
        s->setLookAndFeel(nullptr);
}
