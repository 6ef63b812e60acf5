// The equaliser's band handles over its curve in a real window: adding, dragging, Q drags, the
// wheel, the menus and their undo steps.

#include "ui/widgets/FilterDragOverlay.h"
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/WidgetWindow.h"

#include "modules/effects/CurveEq.h"
#include "modules/synths/TestSynthFixtures.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A prepared equaliser and its overlay of 524 x 324 (a 500 x 300 curve) in a window. */
struct OverlayRig
{
    // The equaliser is prepared, and the undo manager handed over if wanted, before the overlay
    // enters the window, so mouse edits are recorded from the first event on. The short pump lets
    // pending window messages run before a test reads positions.
    explicit OverlayRig(bool useUndo = false)
    {
        eq.prepareToPlay(44100.0, 512);

        if (useUndo)
            overlay.setUndoManager(&um);

        window.add(overlay, { 0, 0, 524, 324 });
        pumpMessages(30);
    }

    ~OverlayRig() { window.content.removeChildComponent(&overlay); }

    // Bands share one flat attribute list, BandOffset entries apart. The band number is the band's
    // present place in the equaliser and shifts when an earlier band is deleted.
    float attr(int band, int parameter) const { return eq.getAttribute(band * CurveEq::BandOffset + parameter); }
    void set(int band, int parameter, float v) { eq.setAttribute(band * CurveEq::BandOffset + parameter, v, juce::dontSendNotification); }

    /** Adds a band directly and waits until the overlay has its handle. */
    void addBand(double frequency, double gainDb)
    {
        // addFilterBand takes the gain as a linear factor while the Gain attribute reads in
        // decibels: 6 dB goes in as about 1.995 and is read back as 6.
        eq.addFilterBand(frequency, juce::Decibels::decibelsToGain(gainDb, -100.0));
        const int n = eq.getNumFilterBands();
        // Handles follow the bands through the message loop, so a test must not ask for
        // getHandle(index) before this wait. A timeout is reported but does not end the test.
        EXPECT_TRUE(pumpUntil([&] { return overlay.getNumHandles() == n; }, 2000));
    }

    /** Where a frequency and gain sit in the window. */
    juce::Point<float> pointFor(float frequency, float gainDb) const
    {
        // Graph coordinates start offset pixels inside the overlay on both axes. A 500 pixel curve
        // in a width of 524 leaves 12 on each side, so 1000 Hz, at x 282.8 in the graph, sits at
        // 294.8 in the window. The overlay is placed at 0, 0, so no further shift is needed.
        const auto& graph = const_cast<OverlayRig*>(this)->overlay.getFilterGraph();
        return { graph.freqToX(frequency) + (float) FilterDragOverlay::offset,
                 (float) FilterDragOverlay::offset + graph.gainToY(gainDb, (float) overlay.getGainRange()) };
    }

    juce::Point<float> handleCentre(int index) { return window.input.centreOf(*overlay.getHandle(index)); }

    juce::Image snapshot() { return overlay.createComponentSnapshot(overlay.getLocalBounds(), true, 1.0f); }

    // Order matters: the equaliser is built with the controller and the overlay with the
    // equaliser. Destruction runs backwards, so the overlay is gone before the undo manager and
    // the equaliser it points to.
    RootController mc;
    CurveEq eq { &mc, "EQ" };
    juce::UndoManager um;
    WidgetWindow window { 524, 324 };
    FilterDragOverlay overlay { &eq };
};
} // namespace

TEST(FilterDragOverlay, AClickOnTheEmptyAreaAddsAPeakBandThereAndOneUndoRemovesIt)
{
    OverlayRig rig(true);
    const auto p = rig.pointFor(1000.0f, 6.0f);

    rig.window.input.click(p);
    ASSERT_TRUE(pumpUntil([&] { return rig.overlay.getNumHandles() == 1; }, 2000));

    EXPECT_EQ(rig.eq.getNumFilterBands(), 1);
    EXPECT_EQ((int) rig.attr(0, CurveEq::Type), 4);
    // Three decades over 495 pixels make one pixel about 1.4 %, or 14 Hz at 1 kHz; 48 dB over 300
    // pixels make it 0.16 dB. The tolerances allow for about one pixel of rounding.
    EXPECT_NEAR(rig.attr(0, CurveEq::Freq), 1000.0f, 15.0f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Gain), 6.0f, 0.2f);

    // The handle sits centred on the band's point.
    EXPECT_LE(rig.handleCentre(0).getDistanceFrom(p), 1.5f);
    EXPECT_EQ(rig.overlay.getHandle(0)->getWidth(), 24);

    EXPECT_TRUE(rig.um.undo());
    // The undo changes the equaliser at once, so its band count is checked directly; the handle
    // goes later, with the message loop.
    EXPECT_EQ(rig.eq.getNumFilterBands(), 0);
    ASSERT_TRUE(pumpUntil([&] { return rig.overlay.getNumHandles() == 0; }, 2000));
}

TEST(FilterDragOverlay, DraggingAHandleSetsFrequencyAndGainWithinTheirLimits)
{
    OverlayRig rig(true);
    // Added on the equaliser itself and not through the overlay, so the undo at the end takes back
    // the drag alone and the band stays.
    rig.addBand(1000.0, 0.0);

    const auto start = rig.handleCentre(0);
    rig.window.input.press(start);
    rig.window.input.drag(start + juce::Point<float>(-40.0f, -20.0f));
    EXPECT_TRUE(rig.overlay.getHandle(0)->isDragging());
    EXPECT_LT(rig.attr(0, CurveEq::Freq), 1000.0f);
    EXPECT_GT(rig.attr(0, CurveEq::Gain), 0.0f);

    // Past the left and top edges: 20 Hz and +24 dB, the handle kept on screen.
    rig.window.input.drag({ -300.0f, -300.0f });
    EXPECT_FLOAT_EQ(rig.attr(0, CurveEq::Freq), 20.0f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Gain), 24.0f, 1e-3f);
    EXPECT_TRUE(rig.overlay.getLocalBounds().contains(rig.overlay.getHandle(0)->getBounds()));

    rig.window.input.release({ -300.0f, -300.0f });
    EXPECT_FALSE(rig.overlay.getHandle(0)->isDragging());
    EXPECT_EQ(rig.overlay.getSelectedIndex(), -1);

    // The whole gesture is one undo step.
    EXPECT_TRUE(rig.um.undo());
    EXPECT_NEAR(rig.attr(0, CurveEq::Freq), 1000.0f, 0.5f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Gain), 0.0f, 0.01f);
}

TEST(FilterDragOverlay, ShiftDragsSetQOnASkewedRangeWhoseDirectionFollowsTheGain)
{
    struct Case
    {
        double gainDb;
        float dy;
        float expectedQ;
    };

    // Downwards raises Q at 0 dB and above but lowers it below 0 dB: at 6 dB a drag down ends at
    // 9, at -6 dB it ends at 0.3. The 324 pixels are the full overlay height, enough to reach
    // either end of the range from Q 1.
    for (auto c : { Case { 0.0, 324.0f, 9.0f }, Case { 0.0, -324.0f, 0.3f }, Case { 6.0, 324.0f, 9.0f },
                    Case { -6.0, 324.0f, 0.3f }, Case { -6.0, -324.0f, 9.0f } })
    {
        OverlayRig rig;
        rig.addBand(1000.0, c.gainDb);
        ASSERT_FLOAT_EQ(rig.attr(0, CurveEq::Q), 1.0f);

        const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
        const auto start = rig.handleCentre(0);
        rig.window.input.press(start, shift);

        // A quarter of the height from Q 1 (the middle of the skewed range) is on the way there.
        rig.window.input.drag(start + juce::Point<float>(0.0f, c.dy * 0.25f), shift);
        const float halfway = rig.attr(0, CurveEq::Q);
        // The end value tells which side of 1 to expect. Both limits are excluded, so a drag that
        // jumps straight to the end of the range fails as well.
        EXPECT_TRUE(c.expectedQ > 1.0f ? halfway > 1.0f && halfway < 9.0f : halfway < 1.0f && halfway > 0.3f)
            << c.gainDb << " " << halfway;

        rig.window.input.drag(start + juce::Point<float>(0.0f, c.dy), shift);
        EXPECT_NEAR(rig.attr(0, CurveEq::Q), c.expectedQ, 1e-3f) << c.gainDb << " " << c.dy;

        // A Q drag leaves frequency and gain alone.
        EXPECT_NEAR(rig.attr(0, CurveEq::Freq), 1000.0f, 0.5f);
        rig.window.input.release(start + juce::Point<float>(0.0f, c.dy), shift);
    }
}

TEST(FilterDragOverlay, TheWheelScalesQButNeverAboveEight)
{
    OverlayRig rig;
    rig.addBand(1000.0, 0.0);

    auto wheel = [&](float deltaY) {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        // Aimed at the handle's present centre, read anew on each call because a changed gain can
        // move the handle. The event time goes on by 20 with each call, which keeps the events in
        // order.
        rig.window.input.peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, rig.handleCentre(0),
                                                 rig.window.input.time += 20, w);
    };

    // A delta of 0.05 multiplies Q by 1.2, while the ten times larger -0.5 below multiplies it by
    // 0.7, giving 1.2 * 0.7 = 0.84. The change is thus not proportional to the delta.
    wheel(0.05f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Q), 1.2f, 1e-4f);

    wheel(-0.5f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Q), 0.84f, 1e-4f);

    for (int i = 0; i < 20; ++i)
        wheel(0.5f);

    // The wheel stops at 8, below the 9 that a shift drag reaches.
    EXPECT_FLOAT_EQ(rig.attr(0, CurveEq::Q), 8.0f);

    // Above unity gain the direction turns.
    rig.set(0, CurveEq::Gain, 6.0f);
    // The same delta that raised Q at 0 dB now lowers it: 8 * 0.7 = 5.6.
    wheel(0.5f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Q), 5.6f, 1e-3f);
}

TEST(FilterDragOverlay, TheBandMenuRetypesEnablesAndDeletes)
{
    OverlayRig rig;
    rig.addBand(500.0, 0.0);
    rig.addBand(4000.0, 3.0);

    {
        // The presenter picks the item with the id it is given and must exist before the press
        // that opens the menu. A type's id is typeOffsetId plus the type number, so adding 3 sets
        // Type to 3. Each block ends one presenter before the next is made.
        ChoosingMenuPresenter menu(FilterDragOverlay::typeOffsetId + 3);
        rig.window.input.rightPress(rig.handleCentre(0));
        ASSERT_TRUE(pumpUntil([&] { return (int) rig.attr(0, CurveEq::Type) == 3; }, 2000));

        const juce::Array<int> expected { 9000, 10000, 8000, 8001, 8002, 8003, 8004, 3 };
        EXPECT_EQ(menu.getShownIds(), expected);
        EXPECT_FALSE(rig.overlay.getHandle(0)->isMenuActive());
    }

    {
        ChoosingMenuPresenter menu(FilterDragOverlay::enableBandId);
        rig.window.input.rightPress(rig.handleCentre(1));
        ASSERT_TRUE(pumpUntil([&] { return rig.attr(1, CurveEq::Enabled) == 0.0f; }, 2000));
    }

    {
        ChoosingMenuPresenter menu(FilterDragOverlay::deleteBandId);
        rig.window.input.rightPress(rig.handleCentre(0));
        ASSERT_TRUE(pumpUntil([&] { return rig.overlay.getNumHandles() == 1; }, 2000));
        // Deleting band 0 moves the 4000 Hz band down to index 0.
        EXPECT_NEAR(rig.attr(0, CurveEq::Freq), 4000.0f, 0.5f);
    }

    // Without resizing the band menu offers no deletion.
    rig.overlay.setAllowFilterResizing(false);
    // Id 0 picks no item, so there is no change in the equaliser to wait for; the test waits on
    // numShown instead.
    ChoosingMenuPresenter menu(0);
    rig.window.input.rightPress(rig.handleCentre(0));
    ASSERT_TRUE(pumpUntil([&] { return menu.numShown == 1; }, 2000));
    EXPECT_FALSE(menu.getShownIds().contains(FilterDragOverlay::deleteBandId));
}

TEST(FilterDragOverlay, DeletingAllBandsIsUndoneBandByBandEachAtTheEnd)
{
    OverlayRig rig(true);
    rig.addBand(200.0, 0.0);
    rig.addBand(2000.0, -6.0);
    // These values differ from those of a new band (type 4, Q 1, enabled), so the undo has to
    // restore the whole band and not just its frequency and gain.
    rig.set(0, CurveEq::Type, 2.0f);
    rig.set(0, CurveEq::Q, 2.5f);
    rig.set(0, CurveEq::Enabled, 0.0f);

    {
        ChoosingMenuPresenter menu(FilterDragOverlay::deleteAllBandsId);
        // 6000 Hz at -20 dB is far from both handles, so the press meets the empty area and opens
        // the general menu, not a band menu.
        rig.window.input.rightPress(rig.pointFor(6000.0f, -20.0f));
        ASSERT_TRUE(pumpUntil([&] { return rig.eq.getNumFilterBands() == 0; }, 2000));

        const juce::Array<int> expected { 1, 2, 3 };
        EXPECT_EQ(menu.getShownIds(), expected);
    }

    // Undoing the removals in turn: the 2000 Hz band first, then the first band behind it.
    EXPECT_TRUE(rig.um.undo());
    ASSERT_EQ(rig.eq.getNumFilterBands(), 2);
    EXPECT_NEAR(rig.attr(0, CurveEq::Freq), 2000.0f, 0.5f);
    EXPECT_NEAR(rig.attr(0, CurveEq::Gain), -6.0f, 0.01f);
    EXPECT_NEAR(rig.attr(1, CurveEq::Freq), 200.0f, 0.5f);
    EXPECT_EQ((int) rig.attr(1, CurveEq::Type), 2);
    EXPECT_FLOAT_EQ(rig.attr(1, CurveEq::Q), 2.5f);
    EXPECT_EQ(rig.attr(1, CurveEq::Enabled), 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return rig.overlay.getNumHandles() == 2; }, 2000));
}

TEST(FilterDragOverlay, TheGeneralMenuSwitchesTheAnalyserUnlessItsModeHidesIt)
{
    OverlayRig rig;
    ASSERT_NE(rig.eq.getFFTBuffer(), nullptr);
    EXPECT_FALSE(rig.eq.getFFTBuffer()->isActive());

    {
        ChoosingMenuPresenter menu(FilterDragOverlay::enableAnalyserId);
        rig.window.input.rightPress(rig.pointFor(1000.0f, 0.0f));
        ASSERT_TRUE(pumpUntil([&] { return rig.eq.getFFTBuffer()->isActive(); }, 2000));
    }

    // Mode 2 hides the display and also takes its item out of the menu, even though the analyser
    // was just switched on.
    rig.overlay.setSpectrumAnalyserMode(2);
    EXPECT_FALSE(rig.overlay.getFFTDisplay().isVisible());
    ChoosingMenuPresenter menu(0);
    rig.window.input.rightPress(rig.pointFor(1000.0f, 0.0f));
    ASSERT_TRUE(pumpUntil([&] { return menu.numShown == 1; }, 2000));
    EXPECT_FALSE(menu.getShownIds().contains(FilterDragOverlay::enableAnalyserId));
}

TEST(FilterDragOverlay, WithoutResizingAPressTakesTheNearestHandlesAlong)
{
    OverlayRig rig;
    rig.addBand(300.0, 0.0);
    rig.addBand(300.0, 6.0);
    rig.addBand(5000.0, 0.0);
    rig.overlay.setAllowFilterResizing(false);

    // Below both 300 Hz handles, away from all of them.
    const auto p = rig.pointFor(330.0f, -18.0f);
    rig.window.input.press(p);
    EXPECT_TRUE(rig.overlay.getHandle(0)->isSelected());
    EXPECT_TRUE(rig.overlay.getHandle(1)->isSelected());
    EXPECT_FALSE(rig.overlay.getHandle(2)->isSelected());
    EXPECT_EQ(rig.eq.getNumFilterBands(), 3);

    rig.window.input.drag(p + juce::Point<float>(60.0f, 0.0f));
    EXPECT_GT(rig.attr(0, CurveEq::Freq), 300.0f);
    EXPECT_GT(rig.attr(1, CurveEq::Freq), 300.0f);
    EXPECT_NEAR(rig.attr(2, CurveEq::Freq), 5000.0f, 0.5f);
    rig.window.input.release(p + juce::Point<float>(60.0f, 0.0f));
    EXPECT_FALSE(rig.overlay.getHandle(0)->isSelected());
}

TEST(FilterDragOverlay, HandlesAreDrawnBrightWhenEnabledAndDimWhenNot)
{
    OverlayRig rig;
    rig.overlay.setColour(FilterDragOverlay::bgColour, juce::Colours::black);
    rig.addBand(300.0, 0.0);
    rig.addBand(5000.0, 0.0);
    rig.set(1, CurveEq::Enabled, 0.0f);
    // With no handle selected, the enabled state is the one setting in which the two handles
    // differ besides their frequency.
    rig.overlay.selectDragger(-1, juce::dontSendNotification);
    rig.overlay.repaint();
    pumpMessages(10);

    const auto image = rig.snapshot();

    // The outline of the inner square (6 pixels in) at the middle of its left side.
    auto outline = [&](int index) {
        const auto b = rig.overlay.getHandle(index)->getBounds();
        float brightest = 0.0f;

        // The brightest of three columns counts, since rounding or smoothing may shift the thin
        // outline by a pixel.
        for (int dx = 5; dx <= 7; ++dx)
            brightest = juce::jmax(brightest, image.getPixelAt(b.getX() + dx, b.getY() + 9).getBrightness());

        return brightest;
    };

    EXPECT_GT(outline(0), 0.35f);
    EXPECT_LT(outline(1), outline(0) * 0.5f);
    EXPECT_GT(outline(1), 0.05f);

    // A tooltip reads the point under the mouse.
    rig.window.input.mouse(rig.pointFor(1000.0f, 12.0f), {});
    EXPECT_TRUE(rig.overlay.getTooltip().endsWith(" Hz")) << rig.overlay.getTooltip();
    // 1000 Hz lies at x 282.8 of the curve and pixel 283 reads 1002.4 Hz, so just the leading
    // digits are compared.
    EXPECT_TRUE(rig.overlay.getTooltip().startsWith("12.0 dB / 100")) << rig.overlay.getTooltip();
}

TEST(FilterDragOverlay, ADoubleClickResetsTogglesOrLeavesTheBandAsSet)
{
    struct Case
    {
        bool reset, resizing;
        float gainAfter, enabledAfter;
    };

    // With reset on, the gain goes to 0 dB and the band is turned off too. With reset and resizing
    // both off, the band is toggled, here from on to off. With reset off and resizing on, gain and
    // state stay as set.
    for (auto c : { Case { true, true, 0.0f, 0.0f }, Case { false, false, 6.0f, 0.0f }, Case { false, true, 6.0f, 1.0f } })
    {
        OverlayRig rig;
        rig.addBand(1000.0, 6.0);
        rig.overlay.setResetOnDoubleClick(c.reset);
        rig.overlay.setAllowFilterResizing(c.resizing);

        const auto p = rig.handleCentre(0);
        rig.window.input.click(p);
        rig.window.input.click(p);
        pumpMessages(10);

        EXPECT_NEAR(rig.attr(0, CurveEq::Gain), c.gainAfter, 0.01f) << c.reset << c.resizing;
        EXPECT_EQ(rig.attr(0, CurveEq::Enabled), c.enabledAfter) << c.reset << c.resizing;
        EXPECT_EQ(rig.eq.getNumFilterBands(), 1);
    }
}

TEST(FilterDragOverlay, TheAnalyserShowsTheOutputSpectrumOnTheCurvesAxis)
{
    OverlayRig rig;
    auto* fft = rig.eq.getFFTBuffer();
    ASSERT_NE(fft, nullptr);
    rig.eq.enableSpectrumAnalyser(true);

    // A 2 kHz sine through the (empty) equaliser into its analyser buffer.
    juce::AudioBuffer<float> block(2, 512);
    // Runs on across the blocks so that the sine keeps its phase; starting over in each block
    // would cause jumps that smear the spectrum.
    int written = 0;

    // Gives the x of the highest point of the spectrum line. As y grows downwards, the loudest
    // place has the smallest y. A path without line segments gives -1, far from the x expected
    // below.
    auto spectrumPeakX = [&] {
        const auto p = rig.overlay.getFFTDisplay().createSpectrumPath();
        float bestY = std::numeric_limits<float>::max(), bestX = -1.0f;

        for (juce::Path::Iterator it(p); it.next();)
            if (it.elementType == juce::Path::Iterator::lineTo && it.y1 < bestY)
            {
                bestY = it.y1;
                bestX = it.x1;
            }

        return bestX;
    };

    for (int b = 0; b < 32; ++b)
    {
        for (int i = 0; i < 512; ++i, ++written)
            for (int c = 0; c < 2; ++c)
                block.setSample(c, i, 0.5f * std::sin(juce::MathConstants<float>::twoPi * 2000.0f * (float) written / 44100.0f));

        rig.eq.applyEffect(block, 0, 512);
    }

    const float expectedX = rig.overlay.getFilterGraph().freqToX(2000.0f);
    // 2000 Hz lies at 2.5 + 165 * 2 = 332.5, and four pixels are about 6 % in frequency. The
    // spectrum appears only after some time, hence the polling.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(spectrumPeakX() - expectedX) <= 4.0f; }, 3000)) << spectrumPeakX() << " " << expectedX;

    // Drawn while active and not bypassed only.
    auto lit = [&] {
        rig.overlay.setColour(FilterDragOverlay::bgColour, juce::Colours::black);
        const auto image = rig.snapshot();
        const int x = juce::roundToInt(expectedX) + FilterDragOverlay::offset;
        return image.getPixelAt(x, 323 - FilterDragOverlay::offset - 20).getBrightness();
    };

    EXPECT_GT(lit(), 0.3f);
    rig.eq.setBypassed(true);
    EXPECT_LT(lit(), 0.1f);
    // Bypass is lifted before the analyser goes off, so the second dark reading comes from the
    // analyser alone.
    rig.eq.setBypassed(false);
    rig.eq.enableSpectrumAnalyser(false);
    EXPECT_LT(lit(), 0.1f);
}

TEST(FilterDragOverlay, ALookAndFeelWithTheHooksDrawsTheCurveAndTheHandles)
{
    struct Recording : public PopupLookAndFeel, public FilterGraph::LookAndFeelMethods, public FilterDragOverlay::LookAndFeelMethods
    {
        void drawFilterPath(juce::Graphics&, FilterGraph&, const juce::Path& p) override { pathBounds = p.getBounds(); }

        void drawFilterDragHandle(juce::Graphics&, FilterDragOverlay&, int index, juce::Rectangle<float> bounds,
                                  const FilterDragOverlay::DragData& d) override
        {
            handles.add({ index, bounds, d });
        }

        struct Handle
        {
            int index;
            juce::Rectangle<float> bounds;
            FilterDragOverlay::DragData data;
        };

        juce::Rectangle<float> pathBounds;
        juce::Array<Handle> handles;
    };

    OverlayRig rig;
    rig.addBand(300.0, -6.0);
    rig.addBand(3000.0, 6.0);
    rig.set(1, CurveEq::Type, 3.0f);
    rig.set(0, CurveEq::Q, 2.0f);
    rig.overlay.selectDragger(0, juce::dontSendNotification);

    // Declared after the rig and so destroyed before it: the look must be taken off again before
    // the test ends, or the overlay would still name a destroyed object.
    Recording laf;
    rig.overlay.setLookAndFeel(&laf);
    EXPECT_EQ(rig.overlay.getFilterGraph().getSpecialLookAndFeel(), &laf);
    rig.overlay.updateCoefficients();
    // No messages are pumped once the look is set, so this one snapshot is what fills the list,
    // with one entry for each handle in painting order.
    rig.snapshot();

    // The curve of both bands, and the selected handle drawn last.
    EXPECT_FALSE(laf.pathBounds.isEmpty());
    ASSERT_EQ(laf.handles.size(), 2);
    EXPECT_EQ(laf.handles[0].index, 1);
    EXPECT_EQ(laf.handles[1].index, 0);
    EXPECT_TRUE(laf.handles[1].data.selected);
    EXPECT_EQ(laf.handles[0].data.type, "High Shelf");
    EXPECT_EQ(laf.handles[1].data.type, "Peak");
    EXPECT_NEAR(laf.handles[1].data.gain, -6.0, 1e-3);
    EXPECT_NEAR(laf.handles[1].data.q, 2.0, 1e-4);
    EXPECT_NEAR(laf.handles[1].data.frequency, 300.0, 0.01);
    EXPECT_EQ(laf.handles[1].bounds, rig.overlay.getHandle(0)->getBounds().toFloat());

    // Let go of, the look is named by no child any more.
    rig.overlay.setLookAndFeel(nullptr);
    EXPECT_NE(rig.overlay.getFilterGraph().getSpecialLookAndFeel(), &laf);
    EXPECT_NE(&rig.overlay.getFilterGraph().getLookAndFeel(), &laf);
}
