/*
 * Drives the editors of several control nodes through a graph window and checks both what they
 * show and what they change in their node. A test builds a network tree, opens and settles the rig
 * and then fetches the editor of one node by its id; where ticks matter it stops the editor's
 * timer and calls timerCallback itself. Picks in an editor are checked at both ends, in the stored
 * property and in the live object behind the editor. Changes that arrive through messages are
 * awaited by pumping. The fader curves are also compared with the node's own gain function without
 * a window, and the last test keeps editors alive after their network is gone.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/controls/FaderEditor.h"
#include "dsp_network/editor/controls/FileAnalyserEditor.h"
#include "dsp_network/editor/controls/MidiCCEditor.h"
#include "dsp_network/editor/controls/SliderBankEditor.h"
#include "dsp_network/editor/controls/SmootherEditor.h"
#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/network/NodeErrors.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Searches the node's property tree for the child whose ID is "Mode" and reads its value. A node
// without that child yields an invalid tree, which reads as an empty string, so a comparison with
// a mode name fails cleanly instead of crashing.
juce::String modeOf (GraphRig& rig, const juce::String& id)
{
    return rig.network->getNodeWithId (id)->getPropertyTree().getChildWithProperty (GraphIds::ID, "Mode")[GraphIds::Value].toString();
}

juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));

    return items;
}

/** Presses on a component, drags in steps to another and lets go there. */
void dragBetween (GraphRig& rig, juce::Component& from, juce::Component& to)
{
    mivo::test::PeerEvents ev (rig.window);
    // Without the wait, a press soon after an earlier click could count as a double click and not
    // start a drag.
    ev.waitOutDoubleClick();
    const auto start = ev.centreOf (from);
    const auto end = ev.centreOf (to);
    ev.press (start);

    for (int i = 1; i <= 10; ++i)
    {
        // Each step adds a tenth of the distance, so step 5 is halfway and step 10 is exactly on
        // the target. The release then happens where the last drag event already was. Pumping in
        // between lets the components react to one step before the next arrives.
        ev.drag (start + (end - start) * ((float) i / 10.0f));
        mivo::test::pumpMessages (5);
    }

    ev.release (end);
    rig.settle();
}

// Counts the connections stored in the node's own tree. A tree without the child gives an invalid
// tree with no children, so an unconnected node counts as 0 either way.
int numModulationTargets (GraphRig& rig, const juce::String& id)
{
    return rig.network->getNodeWithId (id)->getValueTree().getChildWithName (ConnectionIds::ModulationTargets).getNumChildren();
}
} // namespace

TEST (ModulationNodeEditors, EachNodeShowsItsEditorAtItsSize)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    // One row per node path and voice mode. The smoothed nodes appear twice because the size and
    // editor must be the same in a mono and in a polyphonic network.
    struct Case
    {
        const char* path;
        const char* editorName;
        int width, height;
        bool poly;
    };

    for (auto c : { Case { "control.midi_cc", "scriptnode::control::midi_cc_editor", 256, 32, false },
                    Case { "control.smoothed_parameter", "scriptnode::smoothers::dynamic_base::editor", 200, 58, false },
                    Case { "control.smoothed_parameter", "scriptnode::smoothers::dynamic_base::editor", 200, 58, true },
                    Case { "control.smoothed_parameter_unscaled", "scriptnode::smoothers::dynamic_base::editor", 200, 58, false },
                    Case { "control.smoothed_parameter_unscaled", "scriptnode::smoothers::dynamic_base::editor", 200, 58, true },
                    Case { "control.sliderbank", "scriptnode::control::sliderbank_editor", 256, 200, false },
                    Case { "control.file_analyser", "scriptnode::file_analysers::dynamic::editor", 500, 128, false },
                    Case { "control.xfader", "scriptnode::faders::dynamic::editor", 256, 184, false } })
    {
        // Names the row in a failure message; the two rows of a smoothed node share a path and
        // differ only in the suffix.
        SCOPED_TRACE (juce::String (c.path) + (c.poly ? " (poly)" : ""));
        GraphRig rig (node ("container.chain", "net", { node (c.path, "n") }), c.poly);
        rig.open();
        rig.settle();

        // The cast also fails on a null box, so the one assertion covers both a missing box and
        // one of another class.
        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("n"));
        ASSERT_NE (box, nullptr);
        auto* editor = box->getExtraComponent();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_TRUE (editor->isShowing());

        auto* wrapper = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("n"));
        ASSERT_NE (wrapper, nullptr);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ (wrapper->getExtraEditor().name, c.editorName);
        // The wrapper reserves 10 pixels more than the editor's height, so the 32 pixel editor of
        // "control.midi_cc" gets 42. Changing an editor's height has to keep both numbers in step.
        EXPECT_EQ (wrapper->getExtraComponentBounds().getHeight(), c.height + 10);
    }

    // Every smoothed node hands its own smoother to the editor, mono or polyphonic.
    for (bool poly : { false, true })
    {
        GraphRig rig (node ("container.chain", "net", { node ("control.smoothed_parameter", "s") }), poly);
        rig.open();
        rig.settle();
        auto* editor = editorOf<smoothers::dynamic_base::editor> (rig, "s");
        ASSERT_NE (editor, nullptr);
        // The poly flag is streamed into the message because this loop has no trace of its own.
        EXPECT_NE (editor->getObject(), nullptr) << poly;
    }
}

//==============================================================================
TEST (MidiCCEditor, TheBarLightsUpWhenTheValueMovesAndFadesToHalf)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("container.midichain", "midi", { node ("control.midi_cc", "cc") }) }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::midi_cc_editor> (rig, "cc");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getObject(), nullptr);
    editor->stop(); // the test drives the ticks
    // The 32 pixel height is split without a gap: 8 pixels for the bar, then 24 for the handle.
    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 8, 256, 24));
    EXPECT_EQ (editor->getBarArea(), juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 8.0f));

    // The "DefaultValue" parameter sends its value, as a controller would.
    setParameter (rig, "cc", 2, 0.75);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (editor->getShownValue(), 0.75);
    EXPECT_FLOAT_EQ (editor->getAlpha(), 1.0f);
    // The fill keeps 2 pixels clear on every side, which leaves 252 by 4 of the 256 by 8 bar.
    // Three quarters of 252 is 189, so the fill ends at x = 191.
    EXPECT_EQ (control::midi_cc_editor::getValueArea (editor->getBarArea(), 0.75), juce::Rectangle<float> (2.0f, 2.0f, 189.0f, 4.0f));

    // Filled up to three quarters, in full white while the value is fresh.
    auto lit = snapshotOf (*editor);
    // With the fill running from x = 2 to 191, columns 100 and 186 lie inside it and 220 lies in
    // the part that stays transparent. Row 4 is the middle of the bar.
    EXPECT_EQ (lit.getPixelAt (100, 4), juce::Colours::white);
    EXPECT_EQ (lit.getPixelAt (186, 4), juce::Colours::white);
    EXPECT_EQ (lit.getPixelAt (220, 4).getAlpha(), 0);

    // A standing value fades by 0.9 per tick down to half and stays there.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getAlpha(), 0.9f);

    // Six fades from 1.0 leave about 0.531 and a seventh would give 0.478, so the lower limit
    // takes over there. Forty more ticks show that the value then holds.
    for (int i = 0; i < 40; ++i)
        editor->timerCallback();

    EXPECT_FLOAT_EQ (editor->getAlpha(), 0.5f);
    // Half of 255 is 127.5, so either rounding has to pass.
    EXPECT_NEAR (snapshotOf (*editor).getPixelAt (100, 4).getAlpha(), 0x80, 1);

    // A smaller value shrinks the bar; the bar never gets narrower than it is high.
    setParameter (rig, "cc", 2, 0.0);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getAlpha(), 1.0f);
    // The inner height is 4, which is therefore the least width. At value 0 the fill covers x = 2
    // to 6, so column 4 below is still painted while column 100 is empty.
    EXPECT_EQ (control::midi_cc_editor::getValueArea (editor->getBarArea(), 0.0).getWidth(), 4.0f);
    auto low = snapshotOf (*editor);
    EXPECT_EQ (low.getPixelAt (100, 4).getAlpha(), 0);
    EXPECT_GT (low.getPixelAt (4, 4).getAlpha(), 0);
}

TEST (MidiCCEditor, TheFirstRefreshReportsANodeOutsideAMidiChainOnce)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    // The two rows start from opposite states and must end in opposite states: the check adds an
    // error in a plain chain and removes one in a MIDI chain.
    struct Case
    {
        bool inMidiChain;
        bool expectError;
    };

    for (auto c : { Case { false, true }, Case { true, false } })
    {
        SCOPED_TRACE (c.inMidiChain ? "in a MIDI chain" : "in a plain chain");
        auto cc = node ("control.midi_cc", "cc");
        // The same node tree goes either straight into the outer chain or one level deeper, so the
        // parent is the only difference between the rows.
        GraphRig rig (node ("container.chain", "net", { c.inMidiChain ? node ("container.midichain", "midi", { cc }) : cc }));
        auto* n = rig.network->getNodeWithId ("cc");
        auto& errors = rig.network->getExceptionHandler();

        // A stale entry inside a MIDI chain is what the check clears.
        if (c.inMidiChain)
            errors.addError (n, Error { Error::NoMatchingParent, 0, 0 }, {});

        // Before the editor exists only the planted entry is there. A plain chain has no error
        // yet, which shows that the later one comes from the editor and not from building the
        // network.
        EXPECT_EQ (errors.getErrorMessage (n).isNotEmpty(), c.inMidiChain);

        rig.open();
        auto* editor = editorOf<control::midi_cc_editor> (rig, "cc");
        ASSERT_NE (editor, nullptr);
        // No tick is made by hand here, because the check has to come from the editor's own
        // refresh. The timer is stopped only after that, so that no later refresh can mix with the
        // steps below.
        EXPECT_TRUE (mivo::test::pumpUntil ([&] { return editor->hasCheckedMidiChain(); }, 2000));
        editor->stop();
        EXPECT_EQ (errors.getErrorMessage (n).isNotEmpty(), c.expectError);

        // Only the first refresh checks.
        errors.removeError (n, Error::NoMatchingParent);
        // In the plain chain a second check would put the removed error back, so an empty message
        // shows that none ran. In the MIDI chain the message was empty already.
        editor->timerCallback();
        EXPECT_TRUE (errors.getErrorMessage (n).isEmpty());
    }
}

TEST (MidiCCEditor, ItsHandleIsDraggedOntoAKnobToConnect)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The target knob sits outside the MIDI chain, so the connection has to cross a container
    // border.
    GraphRig rig (node ("container.chain", "net", { node ("container.midichain", "midi", { node ("control.midi_cc", "cc") }), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::midi_cc_editor> (rig, "cc");
    auto* knob = knobOf (rig, "target");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (knob, nullptr);
    // The handle finds its node through the components around it. The drag depends on this, as the
    // handle is the only thing that says where the connection starts.
    EXPECT_EQ (editor->dragger.getSourceNodeFromParent(), rig.network->getNodeWithId ("cc"));
    EXPECT_EQ (numModulationTargets (rig, "cc"), 0);

    dragBetween (rig, editor->dragger, *knob);

    EXPECT_EQ (numModulationTargets (rig, "cc"), 1);
    // A connection leaves traces at both ends: an entry in the source's tree and the automated
    // flag on the target's parameter. Checking one alone would miss a half made connection.
    EXPECT_TRUE ((bool) rig.network->getNodeWithId ("target")->getParameterFromIndex (0)->getTreeWithValue()[ConnectionIds::Automated]);

    // Connected, the bar still shows what the controller sends, not the target's scale.
    rig.network->getNodeWithId ("target")->getParameterFromIndex (0)->getTreeWithValue().setProperty (GraphIds::MaxValue, 10.0, nullptr);
    rig.settle();
    // Stopped only now, since the drag and the settling above need no control over ticks, while
    // the shown value below does.
    editor->stop();
    setParameter (rig, "cc", 2, 0.5);
    editor->timerCallback();
    // On a range from 0 to 10 a scaled reading of one half would be 5, so 0.5 can only be the
    // unscaled value.
    EXPECT_DOUBLE_EQ (editor->getShownValue(), 0.5);
}

//==============================================================================
TEST (SmootherEditor, TheModeSelectorBindsOnTheFirstTickAndSetsTheKind)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.smoothed_parameter", "s") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<smoothers::dynamic_base::editor> (rig, "s");
    ASSERT_NE (editor, nullptr);
    auto* smoother = editor->getObject();
    ASSERT_NE (smoother, nullptr);
    editor->stop();

    // The selector takes 24 pixels, a gap 10 and the handle row 24, which adds up to the height of
    // 58. The handle leaves a 24 pixel square at its right, and the light is that square less 5
    // pixels on each side: 176 + 5 = 181 and 34 + 5 = 39, with a size of 14.
    EXPECT_EQ (editor->modeSelector.getBounds(), juce::Rectangle<int> (0, 0, 200, 24));
    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 34, 176, 24));
    EXPECT_EQ (editor->getLedArea(), juce::Rectangle<float> (181.0f, 39.0f, 14.0f, 14.0f));

    // A tick by hand guarantees that the selector is bound, whether or not the editor's own timer
    // got to run while the rig settled.
    editor->timerCallback();
    ASSERT_TRUE (editor->modeSelector.isInitialised());
    // The order matters as well as the names, because the item index is compared with the
    // smoother's mode index below.
    EXPECT_EQ (itemsOf (editor->modeSelector), juce::StringArray ({ "NoSmoothing", "Linear Ramp", "Low Pass" }));
    // The bound value reaches the box through the message queue.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return editor->modeSelector.getText() == "Linear Ramp"; }, 10000)) << editor->modeSelector.getText();

    struct Case
    {
        int item;
        const char* name;
    };

    // The box stands at item 1 at first, so the order 2, 0, 1 makes each pick a real change. A
    // JUCE combo box sends no notification when the same item is selected again, and such a row
    // would test nothing.
    for (auto c : { Case { 2, "Low Pass" }, Case { 0, "NoSmoothing" }, Case { 1, "Linear Ramp" } })
    {
        editor->modeSelector.setSelectedItemIndex (c.item, juce::sendNotificationSync);
        rig.settle();
        EXPECT_EQ (modeOf (rig, "s"), c.name);
        // The property says what gets saved and the index says what runs, and a broken link
        // between them would show only here.
        EXPECT_EQ (smoother->getModeIndex(), c.item) << c.name;
    }

    // A mode set elsewhere (undo, a script) shows in the box.
    rig.network->getNodeWithId ("s")->setNodePropertyValue ("Mode", "Low Pass");
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return editor->modeSelector.getText() == "Low Pass"; }, 2000));
}

TEST (SmootherEditor, TheLightShowsWhetherTheSmootherMovedSinceTheLastTick)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.smoothed_parameter", "s") }));
    // The network has to be prepared before it processes, with the same block size and channel
    // count as the buffer below.
    rig.prepare (48000.0, 512, 2);
    rig.open();
    rig.settle();

    auto* editor = editorOf<smoothers::dynamic_base::editor> (rig, "s");
    ASSERT_NE (editor, nullptr);
    editor->stop();

    juce::AudioBuffer<float> buffer (2, 512);
    auto processBlock = [&]
    {
        // The network processes the buffer in place, so it is cleared to give each block the same
        // silent input.
        buffer.clear();
        rig.network->process (buffer);
    };

    // The centre of the light area: 181 + 7 and 39 + 7.
    const juce::Point<int> led (188, 46);
    auto ledPixel = [&] { return snapshotOf (*editor).getPixelAt (led.x, led.y); };

    processBlock();
    // The first tick takes up whatever the block before it did. No block runs between the two, so
    // the second one sees a resting smoother and gives a firm grey to start from.
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_EQ (editor->getLedColour(), juce::Colour (0xff808080));
    const auto idle = ledPixel();
    // The colour itself is opaque but is painted at 0.4 alpha: 0.4 * 255 = 102, which is 0x66. The
    // same alpha is expected for the green light, so only the hue tells the states apart.
    EXPECT_NEAR (idle.getAlpha(), 0x66, 1);

    // A new target: the blocks step towards it (the first one still gives the old value) and
    // the light turns green.
    setParameter (rig, "s", 0, 1.0);
    processBlock();
    processBlock();
    // A single tick covers both blocks, since the light compares with the last tick and not with
    // the last block.
    editor->timerCallback();
    EXPECT_EQ (editor->getLedColour(), juce::Colour (0xff90ffb1));
    const auto lit = ledPixel();
    EXPECT_NEAR (lit.getAlpha(), 0x66, 1);
    EXPECT_GT (lit.getGreen(), lit.getRed());
    EXPECT_NE (lit, idle);

    // No block since: grey again.
    editor->timerCallback();
    EXPECT_EQ (editor->getLedColour(), juce::Colour (0xff808080));
    EXPECT_EQ (ledPixel(), idle);

    // Outside the light nothing is painted.
    EXPECT_EQ (snapshotOf (*editor).getPixelAt (178, 36).getAlpha(), 0);
}

TEST (SmootherEditor, ItsHandleIsDraggedOntoAKnobToConnect)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.smoothed_parameter", "s"), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<smoothers::dynamic_base::editor> (rig, "s");
    auto* knob = knobOf (rig, "target");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (knob, nullptr);

    // The handle lies below the mode selector, so the press must land on it and not on the box.
    dragBetween (rig, editor->dragger, *knob);
    EXPECT_EQ (numModulationTargets (rig, "s"), 1);
}

//==============================================================================
TEST (SliderBankEditor, DraggingASliderSendsItsShareOfTheValueToItsOutput)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.sliderbank", "bank") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<control::sliderbank_editor> (rig, "bank");
    ASSERT_NE (editor, nullptr);
    auto* bank = editor->getObject();
    ASSERT_NE (bank, nullptr);

    using PackEditor = data::ui::pimpl::editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, false>;
    // The bank hands out its pack editor under a more general type. The cast succeeds only for
    // this exact template instance, so a change to its arguments in the editor has to be repeated
    // here.
    auto* slot = dynamic_cast<PackEditor*> (editor->getSliderPackEditor());
    ASSERT_NE (slot, nullptr);
    // The pack's 130 pixels and the list's 70 fill the height of 200.
    EXPECT_EQ (slot->getBounds(), juce::Rectangle<int> (0, 0, 256, 130));
    EXPECT_EQ (editor->outputList.getBounds(), juce::Rectangle<int> (0, 130, 256, 70));

    auto* pack = slot->getEditorComponent();
    ASSERT_NE (pack, nullptr);
    ASSERT_NE (pack->getData(), nullptr);
    EXPECT_TRUE (pack->isShowing());

    // The sliders and the output handles follow the number of outputs.
    rig.network->getNodeWithId ("bank")->setNodePropertyValue ("NumParameters", 2);
    rig.settle (150);
    // A tick by hand brings the handles up to date without waiting for the list's own timer.
    editor->outputList.timerCallback();
    ASSERT_EQ (bank->getParameter().countOutputs(), 2);
    EXPECT_EQ (editor->outputList.getNumDragComponents(), 2);
    ASSERT_EQ (pack->getData()->getNumSliders(), 2);
    // The pack lays its bars out again on its own timer; the drag below aims at the new ones.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return pack->getNumSliders() == 2; }, 10000)) << pack->getNumSliders();

    setParameter (rig, "bank", 0, 0.5);

    // Drag the second slider from the top to the bottom: output 1 sends 0.5 times the slider.
    auto* second = pack->getSlider (1);
    ASSERT_NE (second, nullptr);
    // The column is taken in the pack's coordinates and then moved to the window's, because the
    // mouse events are aimed at the window.
    const auto column = pack->getLocalArea (second, second->getLocalBounds());
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    // One pixel inside the column at either end, so that the press still hits the slider. The
    // value reached is therefore close to 1 or 0 but not exact, which is why the checks allow
    // 0.02.
    const auto top = rig.window.getLocalPoint (pack, juce::Point<int> (column.getCentreX(), column.getY() + 1)).toFloat();
    const auto bottom = rig.window.getLocalPoint (pack, juce::Point<int> (column.getCentreX(), column.getBottom() - 1)).toFloat();
    ev.press (top);
    ev.drag (top + (bottom - top) * 0.5f);
    ev.drag (bottom);
    ev.release (bottom);
    rig.settle();

    // Bottom means 0, and going there first proves that the drag works downwards before the way up
    // sets the value the outputs are checked with.
    EXPECT_NEAR (pack->getData()->getValue (1), 0.0f, 0.02f);
    // The next press is at the point of the last release and would otherwise risk counting as a
    // double click.
    ev.waitOutDoubleClick();
    ev.press (bottom);
    ev.drag (top);
    ev.release (top);
    rig.settle();

    EXPECT_NEAR (pack->getData()->getValue (1), 1.0f, 0.02f);
    // The input of 0.5 times a slider at 1.0 gives 0.5. The output is updated by moving the slider
    // alone, as the input has not been set since.
    EXPECT_NEAR (bank->getParameter().getLastValue (1), 0.5, 0.02);

    // The first slider stands at its default and only scales its own output.
    const auto first = (double) pack->getData()->getValue (0);
    setParameter (rig, "bank", 0, 0.8);
    // The expected value uses the slider as read from the data, so the test does not depend on
    // what the default is. Output 1 has its slider near 1.0 and so gets about 0.8 * 1.0.
    EXPECT_NEAR (bank->getParameter().getLastValue (0), 0.8 * first, 1e-6);
    EXPECT_NEAR (bank->getParameter().getLastValue (1), 0.8, 0.02);
}

//==============================================================================
TEST (FileAnalyserEditor, TheModeSelectorChoosesWhatTheFileSends)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.file_analyser", "fa") }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<file_analysers::dynamic::editor> (rig, "fa");
    ASSERT_NE (editor, nullptr);
    auto* analyser = editor->getObject();
    ASSERT_NE (analyser, nullptr);

    // The selector's 28 pixels and the 100 of the file editor below it fill the height of 128.
    EXPECT_EQ (editor->modeSelector.getBounds(), juce::Rectangle<int> (0, 0, 500, 28));
    ASSERT_TRUE (editor->modeSelector.isInitialised());
    EXPECT_EQ (itemsOf (editor->modeSelector), juce::StringArray ({ "Peak", "Pitch", "Length" }));
    // The bound value reaches the box through the message queue.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return editor->modeSelector.getText() == "Peak"; }, 10000)) << editor->modeSelector.getText();

    using FileEditor = data::ui::pimpl::editorT<data::dynamic::audiofile, mivo::MultiChannelAudioBuffer, mivo::XYZMultiChannelAudioBufferEditor, false>;
    auto* fileEditor = dynamic_cast<FileEditor*> (editor->getFileEditor());
    ASSERT_NE (fileEditor, nullptr);
    EXPECT_EQ (fileEditor->getBounds(), juce::Rectangle<int> (0, 28, 500, 100));
    EXPECT_TRUE (fileEditor->isShowing());

    // A file of 4800 samples at 48 kHz, peaking at 0.25.
    auto* w = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("fa"));
    // Reaches the audio buffer the node itself is bound to, in its first audio file slot. Loading
    // into any other buffer would leave the analyser untouched.
    auto* slot = w->getDataHolder()->getSlot ((int) snex::ExternalData::DataType::AudioFile, 0);
    auto* audio = dynamic_cast<mivo::MultiChannelAudioBuffer*> (slot->getBoundData());
    ASSERT_NE (audio, nullptr);
    juce::AudioSampleBuffer b (1, 4800);
    // A new JUCE buffer holds undefined samples, and a stray one above 0.25 would spoil the peak.
    b.clear();
    b.setSample (0, 100, 0.25f);

    // The mode is changed before the file is loaded, so that the load itself produces the length
    // that is checked next.
    editor->modeSelector.setSelectedItemIndex (2, juce::sendNotificationSync);
    rig.settle();
    EXPECT_EQ (modeOf (rig, "fa"), "Length");
    EXPECT_EQ (analyser->getModeIndex(), 2);

    audio->loadFromBuffer (b, 48000.0);
    rig.settle();
    // The length is sent in milliseconds: 4800 / 48000 = 0.1 seconds, or 100.
    EXPECT_NEAR (analyser->getLastValue(), 100.0, 1e-9);

    // Choosing another mode analyses the loaded file again.
    editor->modeSelector.setSelectedItemIndex (0, juce::sendNotificationSync);
    rig.settle();
    EXPECT_EQ (modeOf (rig, "fa"), "Peak");
    EXPECT_EQ (analyser->getModeIndex(), 0);
    // The value can only have come from a new analysis, since the last one sent was the length of
    // 100.
    EXPECT_NEAR (analyser->getLastValue(), 0.25, 1e-6);
}

//==============================================================================
namespace
{
using FaderEditor = faders::dynamic::editor;
using FaderGraph = FaderEditor::FaderGraph;

/** The gains of a curve path (in curve units) at its 256 points. */
std::vector<float> gainsOf (const juce::Path& p)
{
    std::vector<float> gains;

    // Takes the first 256 line points and ignores the start of the path and the line that leads
    // back to the base. The sign is turned because y grows downwards on screen and the curves are
    // drawn upwards from 0. A path with fewer points gives a shorter vector, so callers check the
    // size before they index.
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo && gains.size() < 256)
            gains.push_back (-it.y1);

    return gains;
}

// Holds an opened graph with one fader node and its editor. A googletest ASSERT cannot be used in
// a constructor, so the editor may be null afterwards and each test checks it before use.
struct FaderRig
{
    FaderRig() : rig (node ("container.chain", "net", { node ("control.xfader", "fade") }))
    {
        rig.open();
        rig.settle();
        editor = editorOf<FaderEditor> (rig, "fade");
    }

    // Needs a valid editor. The longer settling lets the new output count come through before the
    // list is ticked by hand to rebuild its handles.
    void setOutputs (int n)
    {
        rig.network->getNodeWithId ("fade")->setNodePropertyValue ("NumParameters", n);
        rig.settle (150);
        editor->outputList.timerCallback();
    }

    GraphRig rig;
    FaderEditor* editor = nullptr;
};
} // namespace

TEST (FaderCurves, EachModeGivesTheFadersOwnGains)
{
    // The curves are the node's gains at x = i / 256 for every output.
    for (int mode = 0; mode < 7; ++mode)
    {
        // One output is included as the smallest case, where a formula that divides by the number
        // of outputs less one would break down.
        for (int n : { 1, 2, 3, 4 })
        {
            for (int k = 0; k < n; ++k)
            {
                const auto gains = gainsOf (FaderGraph::createCurvePath (mode, k, n));
                ASSERT_EQ (gains.size(), 256u);

                // Steps of 17 test 16 points and still hit both ends, because 15 * 17 = 255.
                for (int i = 0; i < 256; i += 17)
                    EXPECT_FLOAT_EQ (gains[(size_t) i], (float) faders::dynamic::fade (mode, k, n, i / 256.0)) << mode << " " << k << " " << n << " " << i;
            }
        }
    }

    // Switch with four outputs: the last one is on from three quarters.
    const auto last = gainsOf (FaderGraph::createCurvePath (faders::dynamic::Switch, 3, 4));
    // Point 192 is x = 192 / 256 = 0.75 exactly, while point 191 is about 0.746. The pair pins the
    // edge down to one point and shows that the edge itself belongs to the last output.
    EXPECT_FLOAT_EQ (last[191], 0.0f);
    EXPECT_FLOAT_EQ (last[192], 1.0f);
    EXPECT_FLOAT_EQ (last[255], 1.0f);

    // Harmonics leave the unit range: the fourth output rises to nearly 4.
    const auto harmonic = gainsOf (FaderGraph::createCurvePath (faders::dynamic::Harmonics, 3, 4));
    // The last point is at x = 255 / 256, so the rise of 4 per unit ends at about 3.98.
    EXPECT_NEAR (harmonic[255], 4.0f * 255.0f / 256.0f, 1e-5f);

    // An unknown mode gives flat curves; every curve is a closed shape from (0, 0) to (255, 0).
    EXPECT_EQ (FaderGraph::createCurvePath (99, 0, 2).getBounds().getHeight(), 0.0f);
    const auto bounds = FaderGraph::createCurvePath (faders::dynamic::Linear, 0, 2).getBounds();
    // The first linear output falls from 1 at x = 0, so its top is at -1. The second one rises and
    // ends at 255 / 256, short of the full height, as the next check shows. The width is 255
    // because 256 points have 255 steps between them.
    EXPECT_EQ (bounds, juce::Rectangle<float> (0.0f, -1.0f, 255.0f, 1.0f));
    EXPECT_EQ (FaderGraph::createCurvePath (faders::dynamic::Linear, 1, 2).getBounds().getY(), -255.0f / 256.0f);
    EXPECT_TRUE (FaderGraph::createCurvePath (faders::dynamic::Linear, 0, 2).isUsingNonZeroWinding());
}

TEST (FaderEditor, TheGraphShowsOneCurvePerOutputUnderTheNodesMode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    ASSERT_NE (r.editor, nullptr);
    auto& graph = r.editor->graph;
    // From here the graph ticks only by hand, so a curve change without a tick comes from the
    // node's tree.
    graph.stop();

    // The parts add up to the height of 184: 24 for the selector, a gap of 10, 70 for the graph
    // and 80 for the outputs.
    EXPECT_EQ (r.editor->modeSelector.getBounds(), juce::Rectangle<int> (0, 0, 256, 24));
    EXPECT_EQ (graph.getBounds(), juce::Rectangle<int> (0, 34, 256, 70));
    EXPECT_EQ (r.editor->outputList.getBounds(), juce::Rectangle<int> (0, 104, 256, 80));
    ASSERT_TRUE (r.editor->modeSelector.isInitialised());
    EXPECT_EQ (itemsOf (r.editor->modeSelector), juce::StringArray ({ "Switch", "Linear", "Overlap", "Squared", "RMS", "Harmonics", "Threshold" }));
    // The bound value reaches the box through the message queue.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return r.editor->modeSelector.getText() == "Linear"; }, 10000)) << r.editor->modeSelector.getText();

    // A new fader has two outputs: two crossing ramps that span the graph.
    ASSERT_EQ (graph.getNumCurves(), 2);
    // The graph's 256 by 70 area less 2 pixels on each side.
    EXPECT_EQ (graph.getCurve (0).getBounds(), juce::Rectangle<float> (2.0f, 2.0f, 252.0f, 66.0f));
    // The last point is x = 255 / 256, so a ramp ends just below 1.
    EXPECT_EQ (graph.createFaderCurvePath<1>().getBounds(), juce::Rectangle<float> (0.0f, -255.0f / 256.0f, 255.0f, 255.0f / 256.0f));

    // Picking a mode reaches the node and the curves follow.
    struct Case
    {
        int item;
        const char* name;
    };

    for (auto c : { Case { 0, "Switch" }, Case { 5, "Harmonics" }, Case { 3, "Squared" } })
    {
        r.editor->modeSelector.setSelectedItemIndex (c.item, juce::sendNotificationSync);
        r.rig.settle();
        EXPECT_EQ (modeOf (r.rig, "fade"), c.name);
        EXPECT_EQ (r.editor->getObject()->fader.modeIndex, c.item);

        for (int k = 0; k < 2; ++k)
        {
            // The reference path takes the output as a run time argument, while the graph's own
            // function takes it as a template argument, which is why k picks between two instances
            // below.
            const auto expected = FaderGraph::createCurvePath (c.item, k, 2);
            EXPECT_EQ (gainsOf (k == 0 ? graph.createFaderCurvePath<0>() : graph.createFaderCurvePath<1>()), gainsOf (expected)) << c.name;
        }
    }

    // Harmonics: the taller curve sets the scale, the other one reaches half of it.
    r.editor->modeSelector.setSelectedItemIndex (5, juce::sendNotificationSync);
    r.rig.settle();
    ASSERT_EQ (graph.getNumCurves(), 2);
    // The gains end near 1 and 2. The taller curve is stretched over all 66 pixels and starts at y
    // = 2; the other gets half, 33 pixels, and starts near 35. A scale per curve would put both at
    // the top.
    EXPECT_NEAR (graph.getCurve (1).getBounds().getY(), 2.0f, 1e-3f);
    EXPECT_NEAR (graph.getCurve (0).getBounds().getY(), 2.0f + 33.0f, 0.2f);

    // More outputs, more curves; never more than eight.
    for (auto [outputs, curves] : { std::pair { 4, 4 }, std::pair { 8, 8 } })
    {
        r.setOutputs (outputs);
        // The graph's timer is stopped, so this tick stands in for it after the output count has
        // changed.
        graph.timerCallback();
        EXPECT_EQ (graph.getNumCurves(), curves) << outputs;
    }
}

TEST (FaderEditor, TheInputLineAndTheDotsFollowTheValue)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    ASSERT_NE (r.editor, nullptr);
    auto& graph = r.editor->graph;
    graph.stop();
    ASSERT_EQ (graph.getNumCurves(), 2);

    // Linear with two outputs, input at a quarter: output 0 is at 0.75, output 1 at 0.25.
    setParameter (r.rig, "fade", 0, 0.25);
    // The input value is read on a tick, so without one the graph would still show the old
    // position.
    graph.timerCallback();
    EXPECT_FLOAT_EQ (graph.getInputValue(), 0.25f);

    const auto a = graph.getCrossing (0);
    const auto b = graph.getCrossing (1);
    ASSERT_TRUE (a.hasValue());
    ASSERT_TRUE (b.hasValue());
    // The position is counted over the full width of 256, so 0.25 gives 64. Over the inner 252
    // pixels it would be 2 + 63 = 65.
    EXPECT_FLOAT_EQ (a->x, 64.0f);
    // The base line and height of the inner area: 2 + 66 = 68. Gains of 0.75 and 0.25 then lie at
    // y = 18.5 and 51.5.
    const float bottom = 68.0f, span = 66.0f;
    // The slack is needed because the curve is laid out over the inner area and the line over the
    // full width. Column 64 meets the curve at 62 / 252, about 0.246 of its length, so the gain
    // there is slightly above 0.75.
    EXPECT_NEAR (a->y, bottom - 0.75f * span, 0.6f);
    EXPECT_NEAR (b->y, bottom - 0.25f * span, 0.6f);

    // The dots are painted in each curve's own colour at full alpha.
    auto img = snapshotOf (graph);
    // The height comes from the crossing itself, rounded to a pixel, so the check follows the dot
    // and not the ideal curve.
    const auto dotA = img.getPixelAt (64, juce::roundToInt (a->y));
    EXPECT_EQ (dotA, FaderGraph::getCurveColour (0, 2).withAlpha (1.0f));
    const auto dotB = img.getPixelAt (64, juce::roundToInt (b->y));
    EXPECT_EQ (dotB, FaderGraph::getCurveColour (1, 2).withAlpha (1.0f));

    // Outside the curves the background shows; the corner is the outline.
    EXPECT_EQ (img.getPixelAt (128, 6), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 0), juce::Colour (0xff060609));

    // The line moves with the value; where the value stands still no tick repaints it.
    setParameter (r.rig, "fade", 0, 0.75);
    graph.timerCallback();
    EXPECT_FLOAT_EQ (graph.getInputValue(), 0.75f);
    const auto moved = graph.getCrossing (0);
    ASSERT_TRUE (moved.hasValue());
    EXPECT_FLOAT_EQ (moved->x, 192.0f);
    // At 0.75 the first output has dropped to 0.25, so its dot is now where the second one's was
    // before.
    EXPECT_NEAR (moved->y, bottom - 0.25f * span, 0.6f);
    EXPECT_FALSE (r.editor->getObject()->inputChanged.load());

    // A curve that fills the whole height at the input gets its dot at the top; one that is
    // off there gets none.
    r.editor->modeSelector.setSelectedItemIndex (faders::dynamic::Switch, juce::sendNotificationSync);
    r.rig.settle();
    // Ticked once after the mode change and again after the value change. The input has to go back
    // to 0.25 because at 0.75 the second output would be the one that is on.
    graph.timerCallback();
    setParameter (r.rig, "fade", 0, 0.25);
    graph.timerCallback();
    const auto full = graph.getCrossing (0);
    ASSERT_TRUE (full.hasValue());
    // The dot is at y = 5, 3 pixels below the curve's top edge at y = 2, so the height formula
    // used above does not apply here.
    EXPECT_EQ (*full, juce::Point<float> (64.0f, 5.0f));
    EXPECT_FALSE (graph.getCrossing (1).hasValue());
}

TEST (FaderEditor, TheCurvesFollowTheNodesTreeWithoutATick)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    ASSERT_NE (r.editor, nullptr);
    auto& graph = r.editor->graph;
    // With the timer off, the curves can only change through the node's tree, which is what this
    // test is about.
    graph.stop();

    r.rig.network->getNodeWithId ("fade")->setNodePropertyValue ("Mode", "Switch");
    // Under "Linear" the first curve is at 0.8 a fifth of the way in; under "Switch" at the top.
    ASSERT_EQ (graph.getNumCurves(), 2);
    // Column 50 is 48 / 252, about 0.19 of the way in, where the linear curve is near 0.81 and its
    // edge near y = 15. Row 10 lies above that but below the top edge at y = 2 that "Switch"
    // gives. Checked before any message is pumped, this also shows that the curves do not change
    // within the call.
    EXPECT_FALSE (graph.getCurve (0).contains (50.0f, 10.0f));
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return graph.getNumCurves() == 2 && graph.getCurve (0).contains (50.0f, 10.0f); }, 2000));
    // Column 200 is past the middle, where the first of two switched outputs is off.
    EXPECT_FALSE (graph.getCurve (0).contains (200.0f, 10.0f));

    // Twelve outputs still show eight curves.
    r.rig.network->getNodeWithId ("fade")->setNodePropertyValue ("NumParameters", 12);
    // The node really has twelve outputs, so the limit of eight belongs to the drawing alone.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return r.editor->getObject()->getParameter().countOutputs() == 12; }, 2000));
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return graph.getNumCurves() == 8; }, 2000));
    // Settles once more and counts again, so that a late update cannot push the number past eight
    // unnoticed.
    r.rig.settle (150);
    EXPECT_EQ (graph.getNumCurves(), 8);
}

TEST (FaderEditor, AnOutputHandleIsDraggedOntoAKnobToConnectThatOutput)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xfader", "fade"), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* editor = editorOf<FaderEditor> (rig, "fade");
    auto* knob = knobOf (rig, "target");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (knob, nullptr);
    // The handles have to exist before one of them is fetched by index for the drag.
    editor->outputList.timerCallback();
    ASSERT_EQ (editor->outputList.getNumDragComponents(), 2);

    dragBetween (rig, *editor->outputList.getDragComponent (1), *knob);

    // Each output has its own child here, with its own list of connections. Looking at both shows
    // that the drag connected the second output and left the first alone.
    auto outputs = rig.network->getNodeWithId ("fade")->getValueTree().getChildWithName (ConnectionIds::SwitchTargets);
    ASSERT_EQ (outputs.getNumChildren(), 2);
    EXPECT_EQ (outputs.getChild (0).getChildWithName (ConnectionIds::Connections).getNumChildren(), 0);
    EXPECT_EQ (outputs.getChild (1).getChildWithName (ConnectionIds::Connections).getNumChildren(), 1);

    // The second output sends its gain: all of the input at the right end.
    setParameter (rig, "fade", 0, 1.0);
    EXPECT_NEAR (editor->getObject()->getParameter().getLastValue (1), 1.0, 1e-9);
    EXPECT_NEAR (editor->getObject()->getParameter().getLastValue (0), 0.0, 1e-9);
}

//==============================================================================
TEST (ModulationNodeEditors, AnEditorThatOutlivesItsNodeLetsGoOfIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // Uses a rig without a graph window, because the editors are made and owned by the test and
    // must not be removed along with a node's box.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("control.midi_cc", "cc"), node ("control.smoothed_parameter", "s"),
                                                                         node ("control.sliderbank", "bank"), node ("control.file_analyser", "fa"),
                                                                         node ("control.xfader", "fade") })));
    // Declared after the rig, so if an assertion ends the test early the editors are destroyed
    // first, while the network still exists.
    std::vector<std::unique_ptr<juce::Component>> editors;

    for (auto* id : { "cc", "s", "bank", "fa", "fade" })
    {
        auto* w = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId (id));
        ASSERT_NE (w, nullptr) << id;
        // The raw pointer goes straight into a unique_ptr, so the editor belongs to the list from
        // here on and not to the node.
        editors.emplace_back (w->createExtraComponent (nullptr));
        ASSERT_NE (editors.back(), nullptr) << id;
    }

    // The indices follow the order of the ids in the loop above; a new id in the middle would make
    // these casts fail.
    auto* cc = dynamic_cast<control::midi_cc_editor*> (editors[0].get());
    auto* smoother = dynamic_cast<smoothers::dynamic_base::editor*> (editors[1].get());
    auto* bank = dynamic_cast<control::sliderbank_editor*> (editors[2].get());
    auto* analyser = dynamic_cast<file_analysers::dynamic::editor*> (editors[3].get());
    auto* fader = dynamic_cast<FaderEditor*> (editors[4].get());
    ASSERT_TRUE (cc != nullptr && smoother != nullptr && bank != nullptr && analyser != nullptr && fader != nullptr);
    // Confirms that each editor held its object beforehand, as the null checks below would
    // otherwise prove nothing.
    EXPECT_TRUE (cc->getObject() != nullptr && smoother->getObject() != nullptr && bank->getObject() != nullptr && analyser->getObject() != nullptr
                 && fader->getObject() != nullptr && fader->graph.getObject() != nullptr);

    // Lets the network go while the editors stay. They must notice this by themselves, since
    // nothing here tells them.
    rig.network = nullptr;

    EXPECT_EQ (cc->getObject(), nullptr);
    EXPECT_EQ (smoother->getObject(), nullptr);
    EXPECT_EQ (bank->getObject(), nullptr);
    EXPECT_EQ (analyser->getObject(), nullptr);
    EXPECT_EQ (fader->getObject(), nullptr);
    EXPECT_EQ (fader->graph.getObject(), nullptr);

    // Ticks and paints keep the last state.
    const int curves = fader->graph.getNumCurves();
    // Ticks run on after the node is gone, so each callback has to cope with a null object. The
    // curve count must not fall to zero either, because the graph keeps its last curves.
    cc->timerCallback();
    smoother->timerCallback();
    fader->graph.timerCallback();
    EXPECT_EQ (fader->graph.getNumCurves(), curves);

    // Painting each editor also has to work without its object. The width check mainly makes sure
    // that a picture of the full size came back.
    for (auto& e : editors)
        EXPECT_EQ (snapshotOf (*e).getWidth(), e->getWidth());
}
