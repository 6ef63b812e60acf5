/*
 * Builds small node networks from value trees, shows them in a graph window and checks what the
 * user would see and change there: header colours, knob texts, connections made by dropping,
 * comment boxes and the clone count. A typical test nests trees, hands them to a GraphRig, calls
 * open and then settle, and looks up a box, knob or handle by node id. After a change to the tree
 * or the graph, settle runs again before the outcome is read. The value tree is the shared state,
 * so checks on connections read their properties there as well as the look of the knob. Every test
 * but the first skips itself when there is no display.
 */
#include "GraphTestRig.h"

#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/editor/graph/CloneOptionComponent.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/nodes/HelpManager.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"

#include <limits>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A box's header colour as painted: the pixel in the middle of its top row. */
juce::Colour headerPixel (NodeComponent& box)
{
    // The snapshot is two rows high and taken at scale 1.0, so pixel coordinates in the image
    // equal component coordinates whatever the scale of the display.
    auto img = box.createComponentSnapshot ({ 0, 0, box.getWidth(), 2 }, false, 1.0f);
    return img.getPixelAt (box.getWidth() / 2, 0);
}

Error initialisationError()
{
    return Error { Error::InitialisationError, 0, 0 };
}

// Edits the first parameter of a math node and returns the same tree, so the call can be nested in
// a list of children. A ValueTree is a shared handle, so the caller's tree changes too. The tree
// needs a Parameters child with at least one entry, and nothing checks that the value lies within
// the range.
juce::ValueTree withRange (juce::ValueTree mathTree, double minValue, double maxValue, double value)
{
    auto p = mathTree.getChildWithName (GraphIds::Parameters).getChild (0);
    p.setProperty (GraphIds::MinValue, minValue, nullptr);
    p.setProperty (GraphIds::MaxValue, maxValue, nullptr);
    p.setProperty (GraphIds::Value, value, nullptr);
    return mathTree;
}
} // namespace

TEST (GraphHeader, PowerIconsAndLinksFollowTheFactoryPath)
{
    struct Case
    {
        const char* path;
        const char* on;
        const char* off;
    };

    // Most containers here show the part after the dot while on and "chain" while off.
    // container.chain can't use "chain" for both states, so its off icon is "on". soft_bypass,
    // offline and plain nodes such as core.gain show "on" in both states.
    for (auto c : { Case { "container.fix32_block", "fix32_block", "chain" }, Case { "container.chain", "chain", "on" },
                    Case { "container.soft_bypass", "on", "on" }, Case { "container.offline", "on", "on" },
                    Case { "container.frame2_block", "frame2_block", "chain" }, Case { "container.midichain", "midichain", "chain" },
                    Case { "container.oversample4x", "oversample4x", "chain" }, Case { "core.gain", "on", "on" } })
    {
        // The flag is false for the "on" column and true for the "off" column.
        EXPECT_EQ (NodeComponent::Header::getPowerButtonId (c.path, false), c.on) << c.path;
        EXPECT_EQ (NodeComponent::Header::getPowerButtonId (c.path, true), c.off) << c.path;
    }

    // The dot of the path becomes a slash, between a fixed prefix and a closing slash.
    EXPECT_EQ (NodeComponent::getLink ("core.gain"), "scriptnode/list/core/gain/");
    EXPECT_EQ (NodeComponent::getLink ("container.chain"), "scriptnode/list/container/chain/");
}

TEST (GraphHeader, ColoursComeFromTheNodeTheContainerOrAnError)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The colour is set on the container only. The node "inside" gets none, so a green result for
    // it further down can only have come from its parent.
    auto green = node ("container.chain", "green", { mathNode ("add", "inside", 0.0) });
    green.setProperty (GraphIds::NodeColour, "ff00ff00", nullptr);
    GraphRig rig (node ("container.chain", "net", { green, mathNode ("add", "plain", 0.0), mathNode ("add", "hexcol", 0.0) }));
    // Written with a 0x prefix, while the green container's string has none. Both spellings have
    // to give the same kind of colour.
    rig.network->getNodeWithId ("hexcol")->getValueTree().setProperty (GraphIds::NodeColour, "0xff2040ff", nullptr);
    rig.open();
    rig.settle();

    // Neither "plain" nor its container "net" has a colour, so this is the default header grey.
    EXPECT_EQ (headerPixel (*rig.box ("plain")), juce::Colour (0xff555555));
    EXPECT_EQ (headerPixel (*rig.box ("hexcol")), juce::Colour (0xff2040ff));
    EXPECT_EQ (headerPixel (*rig.box ("green")), juce::Colour (0xff00ff00));

    // A node without a colour inside the green container draws its signal lines green.
    auto* inside = rig.network->getNodeWithId ("inside");
    // findNodeColour returns the colour as an unsigned number, hence the u suffix, and not as a
    // juce::Colour.
    EXPECT_EQ (inside->findNodeColour(), 0xff00ff00u);
    // Here the search starts from a knob and has to reach the node it belongs to. Black is the
    // fallback, so a lookup that finds nothing can't pass for the expected blue.
    EXPECT_EQ (DspNetworkGraph::getNodeColour (knobOf (rig, "hexcol"), juce::Colours::black), juce::Colour (0xff2040ff));

    // An error makes the header red whatever its colour.
    rig.network->getExceptionHandler().addError (rig.network->getNodeWithId ("hexcol"), initialisationError(), "broken");
    rig.settle();
    EXPECT_EQ (headerPixel (*rig.box ("hexcol")), juce::Colour (0xffff0000));
}

TEST (GraphKnobs, TextsFollowTheRangeAndTheValueNames)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The three ranges separate the ways a text is made: 0 to 10 gives one decimal, 0 to 1 gives
    // two, and a parameter with value names shows a name instead of a number.
    GraphRig rig (node ("container.chain", "net",
                        { withRange (mathNode ("add", "ten", 0.0), 0.0, 10.0, 5.0), withRange (mathNode ("add", "one", 0.0), 0.0, 1.0, 0.5),
                          withRange (mathNode ("add", "names", 0.0), 0.0, 1.0, 1.0) }));
    // The value picks the name by index: 1.0 reads "On", the second entry, although the range is
    // the same as that of "one", which shows decimals.
    rig.network->getNodeWithId ("names")->getParameterFromIndex (0)->valueNames = { "Off", "On" };
    rig.open();
    rig.settle();

    struct Case
    {
        const char* node;
        juce::String text;
    };

    for (auto c : { Case { "ten", "5.0" }, Case { "one", "0.50" }, Case { "names", "On" } })
    {
        auto* k = knobOf (rig, c.node);
        // Ends the test before the next line would dereference a null knob.
        ASSERT_NE (k, nullptr) << c.node;
        EXPECT_EQ (k->getTextFromValue (k->getValue()), c.text) << c.node;
    }

    auto* names = knobOf (rig, "names");
    // The way back from text: a known name gives its index, and other text is read as a number.
    // 0.25 stays 0.25 and is not snapped to the nearest named step.
    EXPECT_EQ (names->getValueFromText ("On"), 1.0);
    EXPECT_EQ (names->getValueFromText ("Off"), 0.0);
    EXPECT_EQ (names->getValueFromText ("0.25"), 0.25);

    // A knob turned by the user writes the tree's "Value".
    auto* one = knobOf (rig, "one");
    // The synchronous notification runs the listeners before setValue returns, so the tree can be
    // read on the next line without a settle.
    one->setValue (0.75, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) one->getParameterTree()[GraphIds::Value], 0.75);

    // A parameter index that does not exist: "Empty", and nothing is written anywhere.
    const auto before = rig.network->getValueTree().createCopy();
    // Built directly on the node and not looked up in the graph.
    ParameterSlider empty (rig.network->getNodeWithId ("one"), 5);
    EXPECT_EQ (empty.getTextFromValue (0.3), "Empty");
    EXPECT_EQ (empty.getValueFromText ("0.3"), 0.0);
    empty.setValue (0.3, juce::sendNotificationSync);
    EXPECT_TRUE (rig.network->getValueTree().isEquivalentTo (before));

    // The ring is drawn from the centre only for ranges symmetric around 0.
    EXPECT_TRUE (ParameterKnobLookAndFeel::isBipolar (-1.0, 1.0));
    EXPECT_TRUE (ParameterKnobLookAndFeel::isBipolar (-24.0, 24.0));
    EXPECT_FALSE (ParameterKnobLookAndFeel::isBipolar (0.0, 1.0));
    EXPECT_FALSE (ParameterKnobLookAndFeel::isBipolar (-1.0, 2.0));
    // 5 in the range 0 to 10 is (5 - 0) / (10 - 0) = 0.5.
    EXPECT_EQ (ParameterKnobLookAndFeel::getNormalisedValue (5.0, 0.0, 10.0, 1.0), 0.5);
    // A range without width gives 0. The plain formula would divide 0 by 0 and yield NaN.
    EXPECT_EQ (ParameterKnobLookAndFeel::getNormalisedValue (5.0, 5.0, 5.0, 1.0), 0.0);
}

TEST (GraphKnobs, ValueTextsMatchTheStringOfTheNumberToTheLastDigit)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The ranges select the number of decimals: -100 to 100 gives one, -1 to 1 gives two.
    GraphRig rig (node ("container.chain", "net",
                        { withRange (mathNode ("add", "wide", 0.0), -100.0, 100.0, 0.0), withRange (mathNode ("add", "narrow", 0.0), -1.0, 1.0, 0.0) }));
    rig.open();
    rig.settle();

    // Halfway cases round as the binary value lies (0.125 down, 0.375 up), signs and zeros stay.
    const double values[] = { 0.0, -0.0, 0.125, 0.375, 0.005, 0.015, 0.995, -0.995, 1.0 / 3.0, -2.0 / 3.0, 0.05, 0.25,
                              99.95, -99.95, 12.345678, 1.0e15, -1.0e-9, 123456789.125, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN() };

    for (auto [id, decimals] : { std::pair<const char*, int> { "wide", 1 }, std::pair<const char*, int> { "narrow", 2 } })
    {
        auto* k = knobOf (rig, id);
        ASSERT_NE (k, nullptr) << id;

        // The values go straight to getTextFromValue and not through setValue, so the slider's
        // range can't clamp 1.0e15, infinity or NaN before they are formatted.
        for (auto v : values)
            EXPECT_EQ (k->getTextFromValue (v), juce::String (v, decimals)) << id << " " << v;
    }

    // Fixed texts beside the comparison with juce::String. Both values are exact ties that go to
    // the even digit: 0.125 to 0.12 and -0.25 to -0.2.
    EXPECT_EQ (knobOf (rig, "narrow")->getTextFromValue (0.125), "0.12");
    EXPECT_EQ (knobOf (rig, "wide")->getTextFromValue (-0.25), "-0.2");
}

TEST (GraphKnobs, ADroppedHandleConnectsAndADoubleClickDisconnects)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source"), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* handle = handleOf (rig, "source");

    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (handle->getSourceNodeFromParent(), rig.network->getNodeWithId ("source"));
    EXPECT_EQ (handle->getWidth(), 256);
    EXPECT_EQ (handle->getHeight(), 28);
    EXPECT_DOUBLE_EQ ((double) handle->getProperties()["circleOffsetX"], -114.0);
    EXPECT_DOUBLE_EQ ((double) handle->getProperties()["circleOffsetY"], -17.0);
    // 254 is two pixels less than the handle's width checked above, so the default text has room
    // in a handle of normal size but not in one of 100 pixels.
    EXPECT_TRUE (ModulationSourceBaseComponent::textFits (ModulationSourceBaseComponent::getDefaultText(), 254.0f));
    EXPECT_FALSE (ModulationSourceBaseComponent::textFits (ModulationSourceBaseComponent::getDefaultText(), 100.0f));

    auto* target = knobOf (rig, "target");
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->isEnabled());

    // The knob takes the handle's drag; its own node's handle it refuses.
    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("source", {}, true), handle, {});
    EXPECT_TRUE (target->isInterestedInDragSource (details));
    target->itemDropped (details);
    rig.settle();

    // The parameter belongs to the network and not to the graph component, so this pointer is
    // still used after the graph has been rebuilt below.
    auto* p = rig.network->getNodeWithId ("target")->getParameterFromIndex (0);
    EXPECT_TRUE ((bool) p->getTreeWithValue()[ConnectionIds::Automated]);
    // A connection is recorded on both sides: a flag on the target's parameter and one child in
    // the source's list of modulation targets.
    EXPECT_EQ (rig.network->getNodeWithId ("source")->getValueTree().getChildWithName (ConnectionIds::ModulationTargets).getNumChildren(), 1);

    // A graph rebuilt later shows the connected knob disabled.
    rig.graph->rebuildComponents();
    rig.settle();
    // The rebuild replaces the components, so the old knob pointer must not be used any more and
    // the knob is looked up again.
    target = knobOf (rig, "target");
    EXPECT_FALSE (target->isEnabled());

    mivo::test::PeerEvents ev (rig.window);
    // Lets the double click time run out, so the first click below can't be paired with an earlier
    // one.
    ev.waitOutDoubleClick();
    // Taken once and used for both clicks, so they land on the same spot and count as a double
    // click.
    const auto centre = ev.centreOf (*target);
    ev.click (centre);
    ev.click (centre);
    rig.settle();

    EXPECT_FALSE ((bool) p->getTreeWithValue()[ConnectionIds::Automated]);
    EXPECT_EQ (rig.network->getNodeWithId ("source")->getValueTree().getChildWithName (ConnectionIds::ModulationTargets).getNumChildren(), 0);
    // Looked up once more, so the check holds whether or not disconnecting has replaced the knob.
    EXPECT_TRUE (knobOf (rig, "target")->isEnabled());
}

TEST (GraphKnobs, DropsOntoTheSourceItselfAreRefusedWithAMessage)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source") }));
    rig.open();
    rig.settle();

    juce::StringArray titles;
    // Answers message boxes in place of a user for as long as the hook lives. The lambda refers to
    // titles, which therefore has to be declared before the hook so that it is destroyed after it.
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& r) { titles.add (r.title); return juce::var(); });

    auto* own = knobOf (rig, "source");
    ASSERT_NE (own, nullptr);
    auto* handle = handleOf (rig, "source");

    ASSERT_NE (handle, nullptr);
    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("source", {}, true), handle, {});
    EXPECT_FALSE (own->isInterestedInDragSource (details));
    // The drop is forced although the knob has just declined the drag, so itemDropped has to
    // refuse by itself, show the message and leave the parameter unconnected.
    own->itemDropped (details);
    rig.settle();

    EXPECT_TRUE (titles.contains ("Can't assign to itself"));
    EXPECT_FALSE ((bool) own->getParameterTree()[ConnectionIds::Automated]);
}

TEST (GraphParts, TheDragCursorIsTheHandleIcon)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto img = ModulationSourceBaseComponent::createHandleImage (true);
    // The image is made in physical pixels: 28 logical pixels at a scale of 1.5 give 42.
    const double scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    EXPECT_EQ (img.getWidth(), juce::roundToInt (28 * scale));
    EXPECT_EQ (img.getHeight(), img.getWidth());

    // White icon pixels on a clear image; the drag image itself is clear.
    EXPECT_EQ (img.getPixelAt (img.getWidth() / 2, 1).getAlpha(), 0xe6);
    EXPECT_EQ (ModulationSourceBaseComponent::createHandleImage (false).getPixelAt (img.getWidth() / 2, 1).getAlpha(), 0);
}

TEST (GraphParts, CommentsGetABoxBesideTheNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "x", 0.0) }));
    auto* x = rig.network->getNodeWithId ("x");
    auto& help = HelpManager::getFor (*x);

    // Records the size passed with each helpChanged call, so that the number of calls and not just
    // the last state can be checked.
    struct Listener : public HelpManager::Listener
    {
        void helpChanged (float w, float h) override { sizes.add ({ w, h }); }
        void repaintHelp() override { ++repaints; }
        juce::Array<juce::Point<float>> sizes;
        int repaints = 0;
    } listener;

    help.addListener (&listener);
    // Adding the same listener again must neither register it twice nor notify it again: one size
    // is recorded after both calls.
    help.addListener (&listener);
    ASSERT_EQ (listener.sizes.size(), 1);

    const juce::String line = "A short note";
    x->getValueTree().setProperty (GraphIds::Comment, line, nullptr);
    rig.settle();

    ASSERT_TRUE (help.hasRenderer());
    // Measured with the same font size that the expected box width rests on. The box is 40 pixels
    // wider than the line, with half a pixel of tolerance.
    const float textWidth = juce::Font (14.0f).getStringWidthFloat (line);
    EXPECT_NEAR (help.getHelpBounds().getWidth(), textWidth + 40.0f, 0.5f);
    EXPECT_GT (help.getHelpBounds().getHeight(), 20.0f);

    // The box takes room beside the node.
    const auto plain = juce::Rectangle<int> (10, 58, 120, 110);
    EXPECT_EQ (x->getPositionInCanvas ({ 10, 58 }).getWidth(), plain.getWidth() + juce::roundToInt (help.getHelpBounds().getWidth()));

    // 60 repeats of 11 characters make a line far wider than the limit, so the width stops at
    // maxWidth plus a margin instead of following the text.
    x->getValueTree().setProperty (GraphIds::Comment, juce::String::repeatedString ("wide words ", 60), nullptr);
    rig.settle();
    EXPECT_FLOAT_EQ (help.getHelpBounds().getWidth(), HelpManager::maxWidth + 30.0f);

    // Kept so that clearing the comment can be shown to notify exactly once, however many calls
    // the earlier edits made.
    const int before = listener.sizes.size();
    x->getValueTree().setProperty (GraphIds::Comment, "", nullptr);
    rig.settle();
    EXPECT_FALSE (help.hasRenderer());
    // Without a comment the box has no width but keeps a height of 20.
    EXPECT_EQ (help.getHelpBounds(), juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 20.0f));
    EXPECT_EQ (listener.sizes.size(), before + 1);
    EXPECT_EQ (x->getPositionInCanvas ({ 10, 58 }), plain);

    // A colour of 0 counts as none, so the highlight falls back to its default green.
    x->getValueTree().setProperty (GraphIds::NodeColour, 0, nullptr);
    rig.settle();
    EXPECT_EQ (help.getHighlightColour(), juce::Colour (0xff90ffb1));
    // 0xff00ff00 doesn't fit a signed 32-bit integer and juce::var has no constructor for unsigned
    // values, so the cast to 64 bits keeps the colour positive and the call unambiguous.
    x->getValueTree().setProperty (GraphIds::NodeColour, (juce::int64) 0xff00ff00, nullptr);
    rig.settle();
    EXPECT_EQ (help.getHighlightColour(), juce::Colour (0xff00ff00));
    // The listener is a local declared after the rig and is destroyed first, so it has to be
    // removed before the manager could call it again.
    help.removeListener (&listener);
}

TEST (GraphParts, TheDuplicateBoxSetsTheCloneCountAndCanBeUndone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        juce::var answer;
        int clones;
    };

    // The answer is text as typed into the box. 200 is cut to the upper limit of 128; zero, an
    // empty answer and a word all end at one clone, so the container never becomes empty.
    for (auto c : { Case { "4", 4 }, Case { "200", 128 }, Case { "0", 1 }, Case { "", 1 }, Case { "two", 1 } })
    {
        // A fresh network for each case, starting with three clones, so no case depends on the
        // count left by the one before.
        auto box = cloneContainer (3);
        GraphRig rig (node ("container.chain", "net", { box }));
        rig.network->setEnableUndoManager (true);
        rig.open();
        rig.settle();

        auto* clone = dynamic_cast<CloneNode*> (rig.network->getNodeWithId ("clones"));
        auto* options = dynamic_cast<CloneOptionComponent*> (rig.container ("clones")->getParameterComponent().getToolbar());
        ASSERT_NE (options, nullptr);

        juce::StringArray asked;
        mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& r) { asked.add (r.title); return c.answer; });

        // Starts a new undo step, so that the single undo below takes back the change of the clone
        // count and nothing done before it.
        rig.network->getUndoManager()->beginNewTransaction();
        options->duplicateButton.triggerClick();
        // triggerClick only posts the click, so messages have to be pumped until the box has been
        // asked for.
        ASSERT_TRUE (mivo::test::pumpUntil ([&] { return ! asked.isEmpty(); }));
        rig.settle();

        EXPECT_EQ (clone->getTotalNumClones(), c.clones) << c.answer.toString();

        // Nothing is lost for good: the removal of the old clones comes back with undo.
        EXPECT_TRUE (rig.network->undo());
        // One undo has to restore all three clones, both after clones were added (3 to 4) and
        // after they were removed (3 to 1).
        EXPECT_EQ (clone->getTotalNumClones(), 3) << c.answer.toString();
    }
}

TEST (GraphKnobs, AConnectedModulationSourceDrawsItsCable)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source"), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* handle = handleOf (rig, "source");

    auto* target = knobOf (rig, "target");
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (target, nullptr);

    auto& graph = *rig.graph;
    const auto from = DspNetworkGraph::getPinBounds (handle, false);
    const auto to = DspNetworkGraph::getPinBounds (target, true);
    // The handle's pin sits on its icon, left of its centre and inside it.
    EXPECT_LT (from.getX(), graph.getLocalArea (handle, handle->getLocalBounds()).toFloat().getCentreX());
    EXPECT_TRUE (graph.getLocalArea (handle, handle->getLocalBounds()).toFloat().contains (from.getCentre()));

    // Covers both pins with a margin of 8 pixels, clipped to the graph. Both snapshots use this
    // same area, so equal coordinates mean the same spot in each.
    const auto area = from.getUnion (to).expanded (8.0f).toNearestInt().getIntersection (graph.getLocalBounds());
    const auto before = graph.createComponentSnapshot (area, true, 1.0f);

    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("source", {}, true), handle, {});
    target->itemDropped (details);
    rig.settle();
    // Only the cable: the knob's own look is the same before and after for this comparison.
    target->setEnabled (true);
    // The new connection disables the knob, which would change its look, so it is enabled again
    // before this second snapshot.
    const auto with = graph.createComponentSnapshot (area, true, 1.0f);

    int changedOutsideKnob = 0;
    // Pixel (0, 0) of a snapshot is the top left corner of the area, so the knob's bounds are
    // moved into those coordinates before pixels are tested against them.
    const auto knobArea = graph.getLocalArea (target, target->getLocalBounds()).translated (-area.getX(), -area.getY());

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (! knobArea.contains (x, y) && before.getPixelAt (x, y) != with.getPixelAt (x, y))
                ++changedOutsideKnob;

    EXPECT_GT (changedOutsideKnob, 20);
}

TEST (GraphKnobs, RightClicksOpenTheConnectionEditorsInTheViewport)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source"), mathNode ("add", "target", 0.0) }));
    rig.open();
    rig.settle();

    auto* handle = handleOf (rig, "source");

    ASSERT_NE (handle, nullptr);
    auto& vp = *rig.window.viewport;
    mivo::test::PeerEvents ev (rig.window);

    struct Case
    {
        juce::Component* target;
        const char* title;
    };

    // The same gesture opens a different editor depending on the component: the parameter's on a
    // knob, the list of targets on a handle.
    for (auto c : { Case { knobOf (rig, "target"), "Edit Parameter" }, Case { handle, "Edit Modulation Targets" } })
    {
        ev.waitOutDoubleClick();
        ev.rightPress (ev.centreOf (*c.target));
        ASSERT_TRUE (mivo::test::pumpUntil ([&] { return vp.getPopupHolder() != nullptr; })) << c.title;
        ASSERT_NE (vp.getPopupHolder()->getContent(), nullptr);
        EXPECT_EQ (vp.getPopupHolder()->getContent()->getName(), c.title);
        // Closes the popup before the next case. If it stayed open, the wait in the next round
        // would end at once and the title would be read from the old editor.
        vp.showPopup (nullptr, {});
        rig.settle();
    }
}

TEST (GraphKnobs, KnobsInLaterClonesSendTheUserToTheFirstClone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto box = cloneContainer (2);
    // Set before the rig is built, so the graph shows the second clone as well and "g1" has a knob
    // to drop on.
    box.setProperty (GraphIds::ShowClones, true, nullptr);
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source"), box }));
    rig.open();
    rig.settle();

    juce::StringArray titles;
    mivo::ScopedMessageBoxHook hook ([&] (const mivo::MessageBoxRequest& r) { titles.add (r.title); return juce::var(); });

    auto* handle = handleOf (rig, "source");
    auto* second = knobOf (rig, "g1");
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (second, nullptr);

    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("source", {}, true), handle, {});
    EXPECT_FALSE (second->isInterestedInDragSource (details));
    // As with a drop onto the source itself, the knob declines the drag, and a drop forced on it
    // must still change nothing.
    second->itemDropped (details);
    rig.settle();
    EXPECT_TRUE (titles.contains ("Must connect to first clone"));
    EXPECT_FALSE ((bool) second->getParameterTree()[ConnectionIds::Automated]);

    // A connected knob of a later clone is not disconnected by a double click there.
    second->getParameterTree().setProperty (ConnectionIds::Automated, true, nullptr);
    rig.settle();
    ASSERT_FALSE (second->isEnabled());
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    ev.click (ev.centreOf (*second));
    ev.click (ev.centreOf (*second));
    rig.settle();
    // The list still holds the title from the drop above. The two titles differ, so this one can
    // only come from the double click.
    EXPECT_TRUE (titles.contains ("Use the first clone"));
    EXPECT_TRUE ((bool) second->getParameterTree()[ConnectionIds::Automated]);
}
