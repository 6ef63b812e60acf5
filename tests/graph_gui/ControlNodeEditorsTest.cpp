/*
 * Checks the small editors that script graph nodes show inside their boxes, plus the pure
 * functions that lay them out. Most tests build a one-node chain in a GraphRig, open its window,
 * let it settle and then fetch the node's editor. From there values go in through node parameters,
 * a display tick is run by calling timerCallback by hand, and the result is read back from getters
 * or from pixels of a snapshot. Where the number or timing of ticks matters, the editor's own
 * timer is stopped first, so that a tick from the message loop cannot slip in between two checks.
 * Tests that never open a window work on static helpers or on the network alone.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/controls/AhdsrDisplay.h"
#include "dsp_network/editor/controls/ConverterEditor.h"
#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "ui/widgets/AhdsrGraph.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/InputToggleEditor.h"
#include "dsp_network/nodes/control/XfaderNode.h"
#include "dsp_network/editor/controls/PmaEditor.h"
#include "dsp_network/editor/controls/ResetterEditor.h"
#include "dsp_network/editor/controls/TempoDisplay.h"
#include "dsp_network/editor/controls/TransportDisplay.h"
#include "dsp_network/editor/controls/XyEditor.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/nodes/SpecNodeComponent.h"
#include "dsp_network/core/PolyHandler.h"
#include "toolkit/mixins/EngineMixins.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** The pixel of a component painted on its own at the point. */
juce::Colour pixelOf (juce::Component& c, juce::Point<int> p)
{
    // At scale 1.0 an image pixel matches a component coordinate. The parents are not painted into
    // the snapshot, so the alpha of a pixel is what the component itself left there, and the tests
    // below rely on that.
    auto img = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    return img.getPixelAt (p.x, p.y);
}
} // namespace

// The table pins the registered editor class and the size of its component for each path. A size
// changed in an editor has to be changed here too, since the box height is derived from it.
TEST (ControlNodeEditors, EachControlNodeShowsItsEditorAtItsSize)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* path;
        const char* editorName;
        int width, height;
    };

    for (auto c : { Case { "control.input_toggle", "scriptnode::control::input_toggle_editor", 300, 59 },
                    Case { "control.transport", "scriptnode::control::TransportDisplay", 128, 32 },
                    Case { "control.ppq", "scriptnode::control::TransportDisplay", 128, 32 },
                    Case { "control.tempo_sync", "scriptnode::control::TempoDisplay", 200, 40 },
                    Case { "control.resetter", "scriptnode::control::resetter_editor", 100, 30 },
                    Case { "fx.bitcrush", "scriptnode::fx::bitcrush_editor", 100, 60 },
                    Case { "fx.sampleandhold", "scriptnode::fx::sampleandhold_editor", 100, 60 },
                    Case { "fx.phase_delay", "scriptnode::fx::phase_delay_editor", 100, 60 },
                    Case { "fx.reverb", "scriptnode::fx::reverb_editor", 100, 60 },
                    Case { "math.map", "scriptnode::math::map_editor", 256, 100 },
                    Case { "envelope.simple_ar", "scriptnode::envelope::dynamic::env_display", 300, 84 },
                    Case { "envelope.voice_manager", "scriptnode::envelope::voice_manager_base::editor", 256, 42 } })
    {
        // A fresh rig for each case keeps the id "n" unique and stops one node's editor from
        // affecting the next.
        GraphRig rig (node ("container.chain", "net", { node (c.path, "n") }));
        rig.open();
        rig.settle();

        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("n"));
        ASSERT_NE (box, nullptr) << c.path;
        auto* editor = box->getExtraComponent();
        // A fatal check, because the lines after it dereference the pointer. The path in the
        // message tells which row of the table failed.
        ASSERT_NE (editor, nullptr) << c.path;
        EXPECT_EQ (editor->getWidth(), c.width) << c.path;
        EXPECT_EQ (editor->getHeight(), c.height) << c.path;
        EXPECT_TRUE (editor->isShowing()) << c.path;

        auto* wrapper = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("n"));
        ASSERT_NE (wrapper, nullptr);
        EXPECT_STREQ (wrapper->getExtraEditor().name, c.editorName);
        // The box makes room for the editor and the gap under it.
        EXPECT_EQ (wrapper->getExtraComponentBounds().getHeight(), c.height + 10) << c.path;
    }
}

TEST (ControlNodeEditors, TheInputToggleLightsTheBarOfTheForwardedValue)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.input_toggle", "tog") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::input_toggle_editor> (rig, "tog");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 10, 300, 24));

    // The 300 pixel width works out as three columns of 100. The bars take the second and third
    // with 3 pixels free on either side: 100 + 3 = 103 and 100 - 6 = 94. They end at 44 + 5 = 49,
    // 10 pixels above the bottom edge.
    const auto [first, second] = control::input_toggle_editor::getBarAreas ({ 0.0f, 0.0f, 300.0f, 59.0f });
    EXPECT_EQ (first, juce::Rectangle<float> (103.0f, 44.0f, 94.0f, 5.0f));
    EXPECT_EQ (second, juce::Rectangle<float> (203.0f, 44.0f, 94.0f, 5.0f));

    // Shorter than the strip: the bars vanish instead of turning negative.
    EXPECT_EQ (control::input_toggle_editor::getBarAreas ({ 0.0f, 0.0f, 300.0f, 12.0f }).first.getHeight(), 0.0f);

    // Both points lie well inside the bars computed above: x 150 in 103 to 197, x 250 in 203 to
    // 297, and y 46 in 44 to 49.
    const juce::Point<int> a (150, 46), b (250, 46);

    struct Case
    {
        double input;
        juce::uint8 firstAlpha, secondAlpha;
    };

    // 0xFF is a lit bar and 0x33 a dimmed one at a fifth of full alpha. The 0.4 row shows that an
    // input which is neither 0 nor 1 can still select the first value, so a plain test for nonzero
    // would fail here.
    for (auto c : { Case { 0.0, 0xFF, 0x33 }, Case { 1.0, 0x33, 0xFF }, Case { 0.4, 0xFF, 0x33 } })
    {
        setParameter (rig, "tog", 0, c.input);
        EXPECT_EQ (pixelOf (*editor, a).getAlpha(), c.firstAlpha) << c.input;
        EXPECT_EQ (pixelOf (*editor, b).getAlpha(), c.secondAlpha) << c.input;
        const auto lit = c.firstAlpha == 0xFF ? a : b;
        // The colour is compared on the lit bar alone. An opaque pixel comes back from the
        // premultiplied image unchanged, while a translucent one can be off by rounding.
        EXPECT_EQ (pixelOf (*editor, lit), juce::Colour (0xFFADADAD)) << c.input;
    }

    // A coloured node paints the bars in its own colour.
    rig.network->getNodeWithId ("tog")->getValueTree().setProperty (GraphIds::NodeColour, "ff00ff00", nullptr);
    rig.settle();
    // An input of 0 lights the first bar, so its pixel is opaque and can be compared exactly with
    // the node colour.
    setParameter (rig, "tog", 0, 0.0);
    EXPECT_EQ (pixelOf (*editor, a), juce::Colour (0xFF00FF00));
}

TEST (ControlNodeEditors, TheTempoDisplayWritesTheDurationAndBlinksOncePerDuration)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EXPECT_EQ (control::TempoDisplay::getTimeText (500.0), "500 ms");
    // The milliseconds are cut off, not rounded: 499.9 gives 499, where rounding would give 500.
    EXPECT_EQ (control::TempoDisplay::getTimeText (499.9), "499 ms");
    EXPECT_FALSE (control::TempoDisplay::createTempoIcon().isEmpty());

    GraphRig rig (node ("container.chain", "net", { node ("control.tempo_sync", "tempo") }));
    rig.prepare (44100.0, 512);
    rig.open();
    rig.settle();

    auto* display = editorOf<control::TempoDisplay> (rig, "tempo");
    ASSERT_NE (display, nullptr);
    // Must happen before the blink checks: a tick from the running timer could flip the indicator
    // between reading its state and comparing it.
    display->stop(); // ticks are driven by the test

    // Not synchronised: the free time is sent.
    setParameter (rig, "tempo", 2, 0.0);
    setParameter (rig, "tempo", 3, 150.0);

    display->timerCallback();
    EXPECT_DOUBLE_EQ (display->getLastTime(), 150.0);
    // The phase after the first tick is taken as it comes. The checks below compare with it, so
    // they hold whichever state the blink starts in.
    const bool first = display->isBlinkOn();

    display->timerCallback();
    EXPECT_EQ (display->isBlinkOn(), first); // not yet a whole duration later

    // The blink depends on real elapsed time and not on the number of ticks. 200 ms is longer than
    // the 150 ms duration set above, so the next tick has to flip it.
    juce::Thread::sleep (200);
    display->timerCallback();
    EXPECT_NE (display->isBlinkOn(), first);

    setParameter (rig, "tempo", 3, 499.9);
    display->timerCallback();
    EXPECT_DOUBLE_EQ (display->getLastTime(), 499.9);

    // The indicator ring sits at the right end in the default colour; the text is in between.
    auto img = display->createComponentSnapshot (display->getLocalBounds(), true, 1.0f);
    // The x position works out as 172, and row 20 is the vertical middle of the 40 pixel high
    // display. Alpha is forced to opaque so that the comparison covers the colour channels and not
    // how strongly the ring is lit at this moment.
    EXPECT_EQ (img.getPixelAt (200 - 6 - 28 + 6, 20).withAlpha ((juce::uint8) 0xFF), juce::Colour (0xFFAAAAAA));
}

TEST (ControlNodeEditors, TheResetterFlashesOncePerTickAndFades)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.resetter", "reset") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::resetter_editor> (rig, "reset");
    ASSERT_NE (editor, nullptr);
    editor->stop();
    // The circle is a square of 30 - 2 * 3 = 24 pixels, placed 3 pixels from the right edge: 100 -
    // 3 - 24 = 73.
    EXPECT_EQ (editor->getCircleArea(), juce::Rectangle<float> (73.0f, 3.0f, 24.0f, 24.0f));
    EXPECT_EQ (editor->dragger.getBounds(), editor->getLocalBounds());

    editor->timerCallback();
    // 0.1 is the resting level. The editor must not flash merely because it was created.
    EXPECT_FLOAT_EQ (editor->getFlashAlpha(), 0.1f); // nothing sent yet

    // Two impulses within one tick flash once.
    setParameter (rig, "reset", 0, 1.0);
    setParameter (rig, "reset", 0, 0.0);
    // Both changes above arrive before this tick. The flash starts at 0.7 regardless of how many
    // there were, and the next tick must already fade instead of flashing a second time.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getFlashAlpha(), 0.7f);
    editor->timerCallback();
    // One tick multiplies the alpha by 0.8: 0.7 * 0.8 = 0.56.
    EXPECT_FLOAT_EQ (editor->getFlashAlpha(), 0.56f);

    // At a factor of 0.8 the alpha would fall below 0.1 nine ticks after the flash (0.7 * 0.8^9 is
    // about 0.094). Thirty ticks go far past that, so the check below shows that the fade stops at
    // the resting level and does not run on to zero.
    for (int i = 0; i < 30; ++i)
        editor->timerCallback();

    EXPECT_FLOAT_EQ (editor->getFlashAlpha(), 0.1f);

    setParameter (rig, "reset", 0, 1.0);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getFlashAlpha(), 0.7f);
}

TEST (ControlNodeEditors, TheTransportDisplayShowsStopWhileTheHostStands)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EXPECT_FALSE (control::TransportDisplay::createTransportPath ("Start").isEmpty());
    EXPECT_FALSE (control::TransportDisplay::createTransportPath ("Stop").isEmpty());
    // A name without an icon gives an empty path, so a caller can ask for it without getting some
    // other shape.
    EXPECT_TRUE (control::TransportDisplay::createTransportPath ("Pause").isEmpty());

    GraphRig rig (node ("container.chain", "net", { node ("control.transport", "t") }));
    rig.open();
    rig.settle();

    auto* display = editorOf<control::TransportDisplay> (rig, "t");
    ASSERT_NE (display, nullptr);
    // The icon is the 32 pixel square at the left, inset by 4 on each side. The dragger below
    // takes the rest of the width: 128 - 32 = 96.
    EXPECT_EQ (display->getIconArea(), juce::Rectangle<float> (4.0f, 4.0f, 24.0f, 24.0f));
    EXPECT_EQ (display->dragger.getBounds(), juce::Rectangle<int> (32, 0, 96, 32));

    // Run by hand so that the display has read the transport state at least once before it is
    // checked.
    display->timerCallback();
    EXPECT_FALSE (display->isPlaying());
    EXPECT_EQ (display->getIconName(), "Stop");
    // The stop square fills the icon area in white at 0xCC.
    const auto icon = pixelOf (*display, { 16, 16 });
    // 0xCC is 204 of 255, an alpha of 0.8. It also shows that nothing is painted behind the icon,
    // as an opaque background would raise this to 0xFF.
    EXPECT_EQ (icon.getAlpha(), 0xCC);
    EXPECT_GT (icon.getBrightness(), 0.98f); // white, give or take the premultiplied rounding
    // x = 2 lies left of the icon area, which starts at 4, and so must stay fully transparent.
    EXPECT_EQ (pixelOf (*display, { 2, 16 }).getAlpha(), 0);
}

TEST (SpecDisplay, TheBoxWritesThePreparedSpecification)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("analyse.specs", "s") }));
    // Prepared before opening, with values that createText writes out below: rate, block size and
    // two channels.
    rig.prepare (44100.0, 512, 2);
    rig.open();
    rig.settle();

    auto* s = dynamic_cast<analyse::SpecNode*> (rig.network->getNodeWithId ("s"));
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getPositionInCanvas ({ 7, 9 }), juce::Rectangle<int> (7, 9, 256, 130));

    auto* box = dynamic_cast<analyse::SpecNode::Comp*> (rig.box ("s"));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getWidth(), 256);
    EXPECT_EQ (box->getHeight(), 130);

    EXPECT_EQ (analyse::SpecNode::Comp::createText (*s).getText(),
               "Channel Amount: 2\nSamplerate: 44100 | Block Size: 512\nMIDI: false |Polyphony: false\n");

    // The panel under the header is painted in its own grey.
    auto img = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    // The offset of 24 is the header. The point 12 pixels below it falls on the panel, while x = 5
    // in the next check is still in the margin, where the grey of the box shows.
    EXPECT_EQ (img.getPixelAt (12, 24 + 12), juce::Colour (0xFF262626));
    EXPECT_EQ (img.getPixelAt (5, 60), juce::Colour (0xFF353535));

    // Smaller than its header: everything collapses without painting outside.
    box->setSize (256, 10);
    // Painting at this size is the actual test: the layout has to cope with 10 pixels, less than
    // the 24 of the header, without negative areas.
    auto small = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (small.getHeight(), 10);
}

// Halves go to the even neighbour: 44100.5 becomes 44100 and 44101.5 becomes 44102. Rounding
// halves up would turn the first into 44101, and cutting off would turn the second into 44101.
TEST (SpecDisplay, TheRateIsWrittenInWholeHertzWithHalvesToEven)
{
    struct Case
    {
        double rate;
        const char* text;
    };

    for (auto c : { Case { 48000.4, "48000" }, Case { 44100.5, "44100" }, Case { 44101.5, "44102" }, Case { 0.0, "0" } })
        EXPECT_EQ (analyse::SpecNode::Comp::formatSampleRate (c.rate), c.text) << c.rate;
}

namespace
{
// Reports a fixed count of active voices, so the number in the text can come from nowhere but the
// resetter that is handed to the poly handler.
struct ThreeVoices : public snex::Types::VoiceResetter
{
    void resetVoice (bool, int) override {}
    int getNumActiveVoices() const override { return 3; }
};
} // namespace

// Reads the text through the static createText without opening a window, which is why there is no
// display check here.
TEST (SpecDisplay, APolyphonicNetworkSaysSoAndCountsItsVoices)
{
    GraphRig rig (node ("container.chain", "net", { node ("analyse.specs", "s") }), true);
    ThreeVoices voices;
    rig.network->getPolyHandler().setEnabled (true);
    rig.prepare (48000.0, 256, 2);

    auto* s = dynamic_cast<analyse::SpecNode*> (rig.network->getNodeWithId ("s"));
    ASSERT_NE (s, nullptr);
    // A precondition for the rest: the rig was asked for a polyphonic network and the handler was
    // enabled before prepare. If this fails, the text checks below would say nothing useful.
    ASSERT_TRUE (s->isRunningPolyphonic());
    EXPECT_TRUE (analyse::SpecNode::Comp::createText (*s).getText().endsWith ("Polyphony: true\n"));

    // Until a resetter is set, the text ends after the polyphony line. The voice count is an extra
    // line that appears once there is something to ask.
    rig.network->getPolyHandler().setVoiceResetter (&voices);
    EXPECT_TRUE (analyse::SpecNode::Comp::createText (*s).getText().endsWith ("Polyphony: true\nNumActiveVoices: 3\n"));

    // A disabled handler counts as one voice.
    rig.network->getPolyHandler().setEnabled (false);
    // The resetter is still set at this point, so this also shows that the count line depends on
    // the node running polyphonic and not on the resetter alone.
    EXPECT_TRUE (analyse::SpecNode::Comp::createText (*s).getText().endsWith ("Polyphony: false\n"));
}

TEST (MultiplyAddDial, TheArcsFollowValueMultiplyAndAdd)
{
    using Scaled = control::pma_editor<control::multilogic::pma>;
    using Unscaled = control::pma_editor<control::multilogic::pma_unscaled>;

    control::multilogic::pma p;
    p.value = 0.8;
    p.multiply = 1.0;
    p.add = 0.5;
    // The sum 0.8 * 1.0 + 0.5 = 1.3 exceeds the range and is clamped to 1.0, the end of the dial
    // at an angle of 2.5. The product without the add stays at 0.8.
    const auto d = Scaled::computeDial (p, { 0.0, 1.0 });
    EXPECT_DOUBLE_EQ (d.output, 1.0);
    EXPECT_FLOAT_EQ (Scaled::getAngle (d.output), 2.5f);
    EXPECT_DOUBLE_EQ (d.scaled, 0.8);
    EXPECT_DOUBLE_EQ (d.value, 0.8);

    control::multilogic::pma_unscaled u;
    u.value = 0.8;
    u.multiply = 1.0;
    u.add = 0.5;
    // The unscaled logic brings its result into 0..1 through the range passed in: 1.3 within 0..2
    // is 0.65. It is compared with a tolerance because the steps can leave a rounding error.
    EXPECT_NEAR (Unscaled::computeDial (u, { 0.0, 2.0 }).output, 0.65, 1e-12);

    // Negative multiply: the scaled value clamps at the start of the range.
    p.multiply = -1.0;
    p.add = 0.0;
    // 0.8 * -1.0 = -0.8 lies below the range, so the arc has to end at its start instead of
    // running backwards.
    EXPECT_DOUBLE_EQ (Scaled::computeDial (p, { 0.0, 1.0 }).scaled, 0.0);

    // The angle runs linearly from -2.5 to 2.5, with 0 at the top of the dial. The input is
    // limited to 0..1, so 2.0 gives the same angle as 1.0.
    EXPECT_FLOAT_EQ (Scaled::getAngle (0.0), -2.5f);
    EXPECT_FLOAT_EQ (Scaled::getAngle (0.5), 0.0f);
    EXPECT_FLOAT_EQ (Scaled::getAngle (2.0), 2.5f);
}

TEST (MultiplyAddDial, LabelsTakeTheirDecimalsFromTheInterval)
{
    using Scaled = control::pma_editor<control::multilogic::pma>;

    struct Case
    {
        ParameterRange range;
        juce::StringArray labels;
    };

    // The labels are start, middle and end of the range. An interval of 0.01 gives two decimals
    // and 0.001 gives three, while 1.0 and a continuous range with interval 0 still get one
    // decimal.
    for (const auto& c : { Case { { 0.0, 1.0, 0.01 }, { "0.00", "0.50", "1.00" } }, Case { { 0.0, 1.0, 0.0 }, { "0.0", "0.5", "1.0" } },
                           Case { { 0.0, 10.0, 1.0 }, { "0.0", "5.0", "10.0" } }, Case { { -1.0, 1.0, 0.001 }, { "-1.000", "0.000", "1.000" } } })
        EXPECT_EQ (Scaled::createLabels (c.range), c.labels) << c.range.getInterval();
}

TEST (MultiplyAddDial, EachMultiplyAddNodeShowsTheDialOfItsOwnLogic)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.pma", "scaled"), node ("control.pma_unscaled", "unscaled") }));
    rig.open();
    rig.settle();

    auto* scaled = editorOf<control::pma_editor<control::multilogic::pma>> (rig, "scaled");
    auto* unscaled = editorOf<control::pma_editor<control::multilogic::pma_unscaled>> (rig, "unscaled");
    ASSERT_NE (scaled, nullptr);
    ASSERT_NE (unscaled, nullptr);
    // The state has to exist before the dial can be computed, because getUIData is read through it
    // below.
    ASSERT_NE (scaled->getState(), nullptr);
    ASSERT_NE (unscaled->getState(), nullptr);

    EXPECT_EQ (scaled->getWidth(), 300);
    EXPECT_EQ (scaled->getHeight(), 120);
    EXPECT_DOUBLE_EQ ((double) scaled->getProperties()["circleOffsetY"], -58.0);

    setParameter (rig, "scaled", 0, 0.8);
    setParameter (rig, "scaled", 1, 1.0);
    setParameter (rig, "scaled", 2, 0.5);
    const auto d = control::pma_editor<control::multilogic::pma>::computeDial (scaled->getState()->getUIData(), scaled->getValueRange());
    EXPECT_DOUBLE_EQ (d.output, 1.0);
    EXPECT_DOUBLE_EQ (d.value, 0.8);

    // The output arc runs over the top of the dial in its light grey; with nothing sent the
    // background arc shows there.
    auto topOfOutputArc = [&]
    {
        auto img = scaled->createComponentSnapshot (scaled->getLocalBounds(), true, 1.0f);
        // The dial is centred at x = 150, half the width of 300. Going 37 pixels up from its
        // centre line at y = 65 hits the arc at its topmost point.
        return img.getPixelAt (150, 65 - 37);
    };

    // The output is clamped to 1.0, so its arc covers the whole sweep and passes the top at angle
    // 0.
    EXPECT_EQ (topOfOutputArc(), juce::Colour (0xffd7d7d7));
    setParameter (rig, "scaled", 0, 0.0);
    // Value and add both have to go to 0. With the add left at 0.5 the output would be 0.5, whose
    // arc ends exactly at the sampled point.
    setParameter (rig, "scaled", 2, 0.0);
    EXPECT_EQ (topOfOutputArc(), juce::Colour (0xff4f4f4f));

    // The range is the one the node's tree stores now.
    rig.network->getNodeWithId ("scaled")->getParameterFromName ("Value")->getTreeWithValue().setProperty (GraphIds::MaxValue, 4.0, nullptr);
    EXPECT_DOUBLE_EQ (scaled->getValueRange().getEnd(), 4.0);
}

TEST (XyPad, TheDotFollowsTheOutputsAndLeavesATrail)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The pad is square although the editor is taller than wide. At a width of 20 there is no room
    // beside the handles, and its size stops at 0 instead of going negative.
    EXPECT_EQ (control::xy_editor::getPadArea (200, 210), juce::Rectangle<float> (1.0f, 1.0f, 170.0f, 170.0f));
    // The dot is 24 pixels wide and stays inside the pad, so it travels 170 - 24 = 146 pixels,
    // from 1 to 147. In these coordinates y = 1 is the bottom.
    EXPECT_EQ (control::xy_editor::getDotArea (200, 210, { 0.0f, 1.0f }), juce::Rectangle<float> (1.0f, 147.0f, 24.0f, 24.0f));
    EXPECT_EQ (control::xy_editor::getDotArea (200, 210, { 1.0f, 0.0f }), juce::Rectangle<float> (147.0f, 1.0f, 24.0f, 24.0f));
    EXPECT_EQ (control::xy_editor::getPadArea (20, 210).getWidth(), 0.0f);

    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::xy_editor> (rig, "pad");
    ASSERT_NE (editor, nullptr);
    // Each tick with a changed value adds to the trail, so a tick from the timer would upset the
    // counts below.
    editor->stop();
    EXPECT_EQ (editor->getWidth(), 200);
    EXPECT_EQ (editor->getHeight(), 210);
    EXPECT_EQ (editor->yDragger.getBounds(), juce::Rectangle<int> (174, 2, 24, 168));
    EXPECT_EQ (editor->xDragger.getBounds(), juce::Rectangle<int> (2, 174, 168, 24));
    EXPECT_EQ (editor->xDragger.getHandleText(), "X");
    EXPECT_EQ (editor->yDragger.getHandleText(), "Y");

    // The node keeps two outputs.
    EXPECT_EQ (rig.network->getNodeWithId ("pad")->getValueTree().getChildWithName (ConnectionIds::SwitchTargets).getNumChildren(), 2);

    setParameter (rig, "pad", 0, 1.0);
    setParameter (rig, "pad", 1, 1.0);
    editor->timerCallback();
    // Y is flipped on the way to the screen: the parameter at 1.0 puts the dot at the top,
    // position 0.
    EXPECT_EQ (editor->getPosition(), juce::Point<float> (1.0f, 0.0f));

    // Twenty ticks with changing values: the newest nineteen positions, newest first.
    for (int i = 0; i < 20; ++i)
    {
        setParameter (rig, "pad", 0, i / 20.0);
        editor->timerCallback();
    }

    // The trail holds past positions and not the current one. After the last tick the dot is at
    // 19/20, the newest trail entry is 18/20 and the oldest is 0. The starting position of 1.0 was
    // the twentieth entry and has been dropped.
    ASSERT_EQ (editor->getTrail().size(), control::xy_editor::maxTrailLength);
    EXPECT_FLOAT_EQ (editor->getTrail().getFirst().x, 18.0f / 20.0f);
    EXPECT_FLOAT_EQ (editor->getTrail().getLast().x, 0.0f);
    EXPECT_FLOAT_EQ (editor->getPosition().x, 19.0f / 20.0f);
}

TEST (XyPad, DraggingOnThePadSetsXAndY)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::xy_editor> (rig, "pad");
    ASSERT_NE (editor, nullptr);
    auto* n = rig.network->getNodeWithId ("pad");

    mivo::test::PeerEvents ev (rig.window);
    // The centre of the dot when it sits in the top left corner: the pad starts at 1 and half of
    // the 24 pixel dot is 12.
    const auto origin = rig.window.getLocalPoint (editor, juce::Point<int> (13, 13)).toFloat();
    // The press lands 40 pixels away from the target, so the values below are reached by an actual
    // drag movement. The top left corner means X at 0 and, because of the flip, Y at 1.
    ev.press (origin + juce::Point<float> (40.0f, 40.0f));
    ev.drag (origin);
    ev.release (origin);
    rig.settle();

    EXPECT_NEAR (n->getParameterFromIndex (0)->getValue(), 0.0, 1e-6);
    EXPECT_NEAR (n->getParameterFromIndex (1)->getValue(), 1.0, 1e-6);

    // Halfway across the pad: both in the middle (Y is the parameter's own range of -1..1).
    const auto centre = rig.window.getLocalPoint (editor, juce::Point<int> (13 + 73, 13 + 73)).toFloat();
    // The target is 73 pixels further in both directions, half of the 146 pixels that the dot can
    // travel.
    ev.press (origin);
    ev.drag (centre);
    ev.release (centre);
    rig.settle();
    EXPECT_NEAR (n->getParameterFromIndex (0)->getValue(), 0.5, 1e-6);
    EXPECT_NEAR (n->getParameterFromIndex (1)->getValue(), 0.5, 1e-6);
}

TEST (XyPad, AHandleDragConnectsItsOwnOutput)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad"), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::xy_editor> (rig, "pad");
    ASSERT_NE (editor, nullptr);

    auto* target = rig.network->getNodeWithId ("target")->getParameterFromIndex (0);
    auto* source = dynamic_cast<ModulationSourceNode*> (rig.network->getNodeWithId ("pad"));
    ASSERT_NE (source, nullptr);

    // The using-declarations take over the base constructors and make createDragDescriptionFor
    // callable here, so a connection can be made from a handle's description without simulating a
    // drag.
    struct Probe : public parameter::ui::dynamic_list_editor::DragComponent
    {
        using DragComponent::DragComponent;
        using DragComponent::createDragDescriptionFor;
    };

    Probe y (1, nullptr);
    // Index 1 is the Y handle. The checks below look at both outputs, since a description that
    // ignored the index would connect the first one.
    target->addConnectionFrom (y.createDragDescriptionFor (*source));
    rig.settle();

    auto outputs = rig.network->getNodeWithId ("pad")->getValueTree().getChildWithName (ConnectionIds::SwitchTargets);
    EXPECT_EQ (outputs.getChild (0).getChildWithName (ConnectionIds::Connections).getNumChildren(), 0);
    EXPECT_EQ (outputs.getChild (1).getChildWithName (ConnectionIds::Connections).getNumChildren(), 1);
}

namespace
{
/** An output-list editor over the list of the fader "fade", placed inside the fader's box. */
struct ListEditorRig
{
    ListEditorRig() : rig (node ("container.chain", "net", { node ("control.xfader", "fade") }))
    {
        rig.open();
        rig.settle();
        auto* w = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("fade"));
        // The static_cast is unchecked. It holds because the rig above creates a control.xfader;
        // if that node is changed, this type has to change with it. The list belongs to the node
        // and is only borrowed here.
        list = &static_cast<control::xfader<parameter::dynamic_list>*> (w->getWrappedObject())->getParameter();
        editor = std::make_unique<parameter::ui::dynamic_list_editor> (list, nullptr);
        // This does not hand over ownership: the editor stays with the unique_ptr while being a
        // child of the box.
        rig.box ("fade")->addAndMakeVisible (*editor);
        editor->setSize (300, 70);
    }

    ~ListEditorRig()
    {
        // The editor has to go while the box it sits in and the list it reads still exist. Keep it
        // declared after rig as well, since members are destroyed in reverse order.
        editor = nullptr;
    }

    // The order matters: the property changes the node, settling lets that take effect, and the
    // tick makes the editor rebuild its handles from the new list.
    void setOutputs (int n)
    {
        rig.network->getNodeWithId ("fade")->setNodePropertyValue ("NumParameters", n);
        rig.settle();
        editor->timerCallback();
    }

    GraphRig rig;
    parameter::dynamic_list* list = nullptr;
    std::unique_ptr<parameter::ui::dynamic_list_editor> editor;
};
} // namespace

TEST (OutputListEditor, EachOutputGetsANumberedHandleInItsOwnHue)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ListEditorRig r;
    r.setOutputs (3);
    ASSERT_EQ (r.list->countOutputs(), 3);
    ASSERT_EQ (r.editor->getNumDragComponents(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* d = r.editor->getDragComponent (i);
        EXPECT_EQ (d->getHandleText(), juce::String (i + 1));
        // The hues are 0.2 apart, starting at 0.2 and not at 0: 0.2, 0.4 and 0.6 for three
        // outputs. The tolerance covers the 8 bit colour channels.
        EXPECT_NEAR (d->getCurrentColour().getHue(), 0.2f * (float) (i + 1), 0.01f) << i;
        EXPECT_NEAR (d->getCurrentColour().getFloatAlpha(), 0.5f, 0.01f);
        // The handles share the row below the buttons.
        EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (100 * i, 32, 100, 28));
    }

    EXPECT_EQ (r.editor->addButton.getBounds(), juce::Rectangle<int> (2, 7, 18, 18));
    EXPECT_EQ (r.editor->editButton.getBounds(), juce::Rectangle<int> (46, 7, 18, 18));

    // A label function of the node's own editor replaces the numbers.
    r.editor->textFunctions.add ([] (int i) { return "Out " + juce::String (i); });
    r.editor->timerCallback();
    EXPECT_EQ (r.editor->getDragComponent (0)->getHandleText(), "Out 0");
    // One function was added, and it serves index 0. Outputs without a function of their own keep
    // their number, counted from 1.
    EXPECT_EQ (r.editor->getDragComponent (1)->getHandleText(), "2");
}

TEST (OutputListEditor, AddAndDeleteStopAtEightAndNone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        int start;
        bool add;
        int expected;
    };

    // The second and fourth rows sit at the limits: adding at 8 and removing at 0 must leave the
    // count as it is.
    for (auto c : { Case { 3, true, 4 }, Case { 8, true, 8 }, Case { 3, false, 2 }, Case { 0, false, 0 } })
    {
        ListEditorRig r;
        r.setOutputs (c.start);
        ASSERT_EQ (r.list->countOutputs(), c.start);

        // Calls the click handler directly with the button's address, which is how the handler
        // tells adding from removing.
        r.editor->buttonClicked (c.add ? &r.editor->addButton : &r.editor->removeButton);
        r.rig.settle();
        r.editor->timerCallback();

        auto* n = r.rig.network->getNodeWithId ("fade");
        // The count lives in three places that must agree: the stored property, the node's list
        // and the handles of the editor.
        EXPECT_EQ ((int) n->getPropertyTree().getChildWithProperty (GraphIds::ID, "NumParameters")[GraphIds::Value], c.expected)
            << c.start << " " << c.add;
        EXPECT_EQ (r.list->countOutputs(), c.expected) << c.start << " " << c.add;
        EXPECT_EQ (r.editor->getNumDragComponents(), c.expected) << c.start << " " << c.add;
    }
}

TEST (ConverterEditor, PickingAModeGivesTheInputThatModesRange)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    using Editor = conversion_logic::dynamic::editor;
    using Mode = conversion_logic::dynamic::Mode;

    GraphRig rig (node ("container.chain", "net", { node ("control.converter", "conv") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<Editor> (rig, "conv");
    ASSERT_NE (editor, nullptr);
    editor->stop();
    editor->timerCallback();
    EXPECT_EQ (editor->getWidth(), 128);
    EXPECT_EQ (editor->getHeight(), 82);
    EXPECT_EQ (editor->modeSelector.getBounds(), juce::Rectangle<int> (0, 0, 128, 24));
    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 54, 128, 28));
    // Later checks select entries by the numeric value of Mode, so the order of the selector has
    // to match the order of the enum.
    ASSERT_EQ (editor->modeSelector.getNumItems(), 13);

    auto* input = rig.network->getNodeWithId ("conv")->getParameterFromIndex (0);

    struct Case
    {
        Mode mode;
        double start, end, interval;
    };

    // The modes are applied to the same node one after another, so each row also shows that the
    // range of the previous mode is replaced. Freq2Ms has to stay last because the checks after
    // the loop read its range.
    for (auto c : { Case { Mode::Samples2Ms, 0.0, 44100.0, 1.0 }, Case { Mode::St2Pitch, -12.0, 12.0, 1.0 },
                    Case { Mode::Cent2Pitch, -100.0, 100.0, 0.0 }, Case { Mode::Midi2Freq, 0.0, 1.0, 1.0 / 127.0 },
                    Case { Mode::Freq2Ms, 20.0, 20000.0, 0.1 } })
    {
        // The synchronous notification runs the selector's listeners before the call returns, so
        // settling afterwards already sees the new mode.
        editor->modeSelector.setSelectedItemIndex ((int) c.mode, juce::sendNotificationSync);
        rig.settle();
        const auto r = ParameterRange::fromValueTree (input->getTreeWithValue());
        EXPECT_DOUBLE_EQ (r.getStart(), c.start) << (int) c.mode;
        EXPECT_DOUBLE_EQ (r.getEnd(), c.end) << (int) c.mode;
        EXPECT_NEAR (r.getInterval(), c.interval, 1e-9) << (int) c.mode;
    }

    // A mid point of 1000 Hz sits in the middle of the knob.
    const auto freq = ParameterRange::fromValueTree (input->getTreeWithValue());
    // The range is skewed: without a skew, the middle of 20 to 20000 would be 10010.
    EXPECT_NEAR (freq.convertFrom0to1 (0.5, false), 1000.0, 1.0);
    // The mode is stored by name and not by index.
    EXPECT_EQ (rig.network->getNodeWithId ("conv")->getPropertyTree().getChildWithProperty (GraphIds::ID, "Mode")[GraphIds::Value].toString(), "Freq2Ms");
}

TEST (ConverterEditor, TheMidiRangeAndTheConversionAgree)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    using Editor = conversion_logic::dynamic::editor;
    using Mode = conversion_logic::dynamic::Mode;

    GraphRig rig (node ("container.chain", "net", { node ("control.converter", "conv") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<Editor> (rig, "conv");
    ASSERT_NE (editor, nullptr);
    editor->stop();
    editor->timerCallback();
    auto* input = rig.network->getNodeWithId ("conv")->getParameterFromIndex (0);

    editor->modeSelector.setSelectedItemIndex ((int) Mode::Midi2Freq, juce::sendNotificationSync);
    rig.settle();
    // Gives pending messages time to run before a value is sent, so the text read below belongs to
    // the new mode.
    mivo::test::pumpMessages (50);

    // The top of the range is note 127, the note 69 in it is 440 Hz: nothing overflows.
    const auto r = ParameterRange::fromValueTree (input->getTreeWithValue());
    // The input is the note divided by 127, so the end of the range at 1.0 is note 127: 440 *
    // 2^((127 - 69) / 12) = 12543.85 Hz.
    input->setValueSync (r.getEnd());
    EXPECT_TRUE (editor->getConversionText().endsWith ("12543.85Hz")) << editor->getConversionText();
    input->setValueSync (69.0 / 127.0);
    EXPECT_TRUE (editor->getConversionText().endsWith (" -> 440.00Hz")) << editor->getConversionText();

    editor->modeSelector.setSelectedItemIndex ((int) Mode::db2Gain, juce::sendNotificationSync);
    rig.settle();
    mivo::test::pumpMessages (50);
    input->setValueSync (-6.0);
    // -6 dB is 10^(-6 / 20), about 0.501, written with two decimals. Only the start is compared,
    // so the test leaves open what follows the number.
    EXPECT_TRUE (editor->getConversionText().startsWith ("-6.00dB -> 0.50")) << editor->getConversionText();
}

TEST (EnvelopeDisplay, TheAhdsrCurveSitsNextToItsTwoOutputHandles)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("envelope.ahdsr", "env") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<envelope::dynamic::ahdsr_display> (rig, "env");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getObject(), nullptr);
    EXPECT_EQ (editor->getWidth(), 200);
    EXPECT_EQ (editor->getHeight(), 100);
    EXPECT_EQ (editor->cvDragger.getHandleText(), "CV");
    EXPECT_EQ (editor->gtDragger.getHandleText(), "GT");
    // The handles take the right half, 10 pixels away from the 90 pixel wide curve. The lower one
    // ends at 58 + 32 = 90, level with the bottom of the curve.
    EXPECT_EQ (editor->cvDragger.getBounds(), juce::Rectangle<int> (100, 0, 100, 32));
    EXPECT_EQ (editor->gtDragger.getBounds(), juce::Rectangle<int> (100, 58, 100, 32));

    // The curve shows the node's own display buffer.
    auto* display = dynamic_cast<data::ui::pimpl::editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, mivo::AhdsrGraph, false>*> (editor->getDisplay());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 0, 90, 90));
    ASSERT_NE (display->getEditorComponent(), nullptr);
    EXPECT_TRUE (display->getEditorComponent()->isShowing());

    // Display buffers offer their properties in the source menu.
    juce::StringArray texts;
    // Kept in a variable because the iterator refers to the menu while it walks over it.
    const auto menu = display->createSourceMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text);

    // Stops here if the menu is empty, as the checks below need a first and a last entry. They pin
    // those two and leave the entries in between open.
    ASSERT_FALSE (texts.isEmpty());
    EXPECT_EQ (texts[0], "Embedded");
    EXPECT_EQ (texts[texts.size() - 1], "Edit Properties");
}
