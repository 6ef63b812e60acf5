/*
 * Tests two kinds of cables by connecting nodes and comparing snapshots of the graph pixel by
 * pixel. One group covers the handles of nodes with several outputs: which output a handle answers
 * for, the hue of its cable, and what hiding, folding, hovering or a bypass target does to it. The
 * other covers the capsules of send and receive nodes, which are joined by mouse drags and keep
 * their link as a property of the send. The drawing tests take a snapshot before the change and
 * count against it, because the expected colour may already occur in the picture.
 */
#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/LocalCableEditor.h"
#include "dsp_network/editor/controls/XyEditor.h"
#include "dsp_network/editor/nodes/MultiOutputDragSource.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Pixels whose colour lies within the tolerance of c on every channel. */
int countPixelsLike (const juce::Image& img, juce::Colour c, int tolerance = 24)
{
    // Alpha is not compared, so a transparent black pixel counts as black. With c = (100, 100,
    // 100) and a tolerance of 24, (124, 76, 100) matches and (125, 100, 100) does not.
    int n = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            const auto p = img.getPixelAt (x, y);

            if (std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                && std::abs (p.getBlue() - c.getBlue()) <= tolerance)
                ++n;
        }

    return n;
}

int countChangedPixels (const juce::Image& a, const juce::Image& b)
{
    // b is read at the positions of a, so both images are expected to have the same size.
    int changed = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++changed;

    return changed;
}

/** The area a cable between two pins can take, inside the graph. */
juce::Rectangle<int> cableArea (DspNetworkGraph& g, juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    // The negative trim adds 100 pixels at the bottom, so a cable that sags below its pins stays
    // in the picture. Pins spanning y = 200 to 300 give 200 to 400, and 192 to 408 after the
    // expansion.
    return a.getUnion (b).withTrimmedBottom (-100.0f).expanded (8.0f).toNearestInt().getIntersection (g.getLocalBounds());
}

/** Connects output index of the multi-output node to the knob's parameter as a drag would. */
void connectOutput (GraphRig& rig, const juce::String& sourceId, int outputIndex, const juce::String& targetId)
{
    // Makes the handle's description builder callable from this helper, so that no mouse drag is
    // needed to get the same description.
    struct Probe : public parameter::ui::dynamic_list_editor::DragComponent
    {
        using DragComponent::DragComponent;
        using DragComponent::createDragDescriptionFor;
    };

    auto* source = dynamic_cast<ModulationSourceNode*> (rig.network->getNodeWithId (sourceId));
    // A fatal assertion leaves just this helper; the calling test goes on without the connection
    // and fails at its own checks.
    ASSERT_NE (source, nullptr);
    Probe handle (outputIndex, nullptr);
    rig.network->getNodeWithId (targetId)->getParameterFromIndex (0)->addConnectionFrom (handle.createDragDescriptionFor (*source));
    rig.settle();
}

juce::Colour outputColour (int index, int numOutputs)
{
    // The hue starts at 0.2 and rises by 0.6 / numOutputs per output. With two outputs the first
    // gets 0 / 2 * 0.6 + 0.2 = 0.2 and the second 1 / 2 * 0.6 + 0.2 = 0.5. numOutputs must not be
    // 0.
    return juce::Colour::fromHSV ((float) index / (float) numOutputs * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f);
}
} // namespace

TEST (GraphOutputCables, EachOutputHandleAnswersForItsOwnOutput)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad"), mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0) }));
    rig.open (1200, 900);
    rig.settle();
    // With output 1 on a and nothing on b, the loop below meets a match, a wrong output and a
    // wrong parameter.
    connectOutput (rig, "pad", 1, "a");

    juce::Array<MultiOutputDragSource*> outputs;
    DspNetworkGraph::collectShowingComponents (rig.graph, outputs);
    ASSERT_EQ (outputs.size(), 2);

    auto* a = rig.network->getNodeWithId ("a")->getParameterFromIndex (0);
    auto* b = rig.network->getNodeWithId ("b")->getParameterFromIndex (0);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (outputs[i]->getOutputIndex(), i);
        EXPECT_EQ (outputs[i]->countOutputs(), 2);
        EXPECT_EQ (outputs[i]->getNode(), rig.network->getNodeWithId ("pad"));
        EXPECT_EQ (outputs[i]->isConnectedToParameter (a), i == 1);
        EXPECT_FALSE (outputs[i]->isConnectedToParameter (b));
        EXPECT_FALSE (outputs[i]->isConnectedToParameter (nullptr));
    }

    // An index beyond the outputs is connected to nothing, whatever the tree holds.
    EXPECT_FALSE (MultiOutputDragSource::outputListsParameter (rig.network->getNodeWithId ("pad"), 2, a));
    EXPECT_TRUE (MultiOutputDragSource::outputListsParameter (rig.network->getNodeWithId ("pad"), 1, a));
}

TEST (GraphOutputCables, AnOutputDrawsItsCableInTheHueOfItsIndex)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad"), mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0) }));
    auto& graph = rig.open (1200, 900);
    rig.settle();

    juce::Array<MultiOutputDragSource*> outputs;
    DspNetworkGraph::collectShowingComponents (rig.graph, outputs);
    ASSERT_EQ (outputs.size(), 2);
    auto* second = dynamic_cast<juce::Component*> (outputs[1]);
    auto* knob = knobOf (rig, "b");
    ASSERT_NE (knob, nullptr);

    // The area is fixed before the connection exists, so that all snapshots of this test cover the
    // same pixels.
    const auto area = cableArea (graph, DspNetworkGraph::getPinBounds (second, false), DspNetworkGraph::getPinBounds (knob, true));
    const auto before = graph.createComponentSnapshot (area, true, 1.0f);
    // The colours are about (240, 255, 179) and (179, 255, 255). They lie some 60 apart in red and
    // more in blue, so a tolerance of 24 on either side cannot mix them up.
    const auto first = outputColour (0, 2), own = outputColour (1, 2);
    const int ownBefore = countPixelsLike (before, own);

    connectOutput (rig, "pad", 1, "b");
    graph.repaint();
    const auto after = graph.createComponentSnapshot (area, true, 1.0f);

    const int ownAfter = countPixelsLike (after, own);
    EXPECT_GT (countChangedPixels (before, after), 20);
    EXPECT_GT (ownAfter, ownBefore + 40) << "the cable of the second output";
    // The tolerance is narrower here, so that blended pixels at the edge of the drawn cable are
    // less likely to pass for the other hue.
    EXPECT_EQ (countPixelsLike (after, first, 10), countPixelsLike (before, first, 10)) << "nothing in the first output's hue";

    // Hidden cables fade to a tenth: only the pins keep the full colour.
    graph.cablesVisible = false;
    graph.repaint();
    const auto faded = graph.createComponentSnapshot (area, true, 1.0f);
    EXPECT_LT (countPixelsLike (faded, own), ownAfter / 2);
    // Back on before the folding check: with the cables still faded, that check could pass even if
    // folding changed nothing.
    graph.cablesVisible = true;

    // A folded target has no cable.
    rig.network->getNodeWithId ("b")->getValueTree().setProperty (GraphIds::Folded, true, nullptr);
    rig.settle (150);
    graph.repaint();
    const auto folded = graph.createComponentSnapshot (area, true, 1.0f);
    EXPECT_LT (countPixelsLike (folded, own), ownAfter / 2);
}

TEST (GraphOutputCables, WithCablesHiddenTheHoveredOutputsCableComesBack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad"), mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0) }));
    auto& graph = rig.open (1200, 900);
    rig.settle();
    connectOutput (rig, "pad", 1, "b");

    juce::Array<MultiOutputDragSource*> outputs;
    DspNetworkGraph::collectShowingComponents (rig.graph, outputs);
    ASSERT_EQ (outputs.size(), 2);
    auto* knob = knobOf (rig, "b");
    ASSERT_NE (knob, nullptr);

    // Around the knob's end of the cable, away from the handles, whose own paint follows the mouse.
    const auto pin = DspNetworkGraph::getPinBounds (knob, true);
    const auto area = pin.expanded (10.0f).toNearestInt().getIntersection (graph.getLocalBounds());
    graph.cablesVisible = false;

    mivo::test::PeerEvents ev (rig.window);
    // The pictures go through the same steps of moving, settling and painting, so the mouse
    // position is what differs between them. nullptr parks the pointer near the window's corner.
    auto snapshotWithMouseOn = [&] (juce::Component* c)
    {
        // The real pointer goes there too: JUCE asks where it is when it checks what is under the mouse.
        ev.hover (c != nullptr ? ev.centreOf (*c) : juce::Point<float> (3.0f, 3.0f));
        rig.settle (30);
        return graph.createComponentSnapshot (area, true, 1.0f);
    };

    const auto nowhere = snapshotWithMouseOn (nullptr);
    const auto otherOutput = snapshotWithMouseOn (dynamic_cast<juce::Component*> (outputs[0]));
    const auto ownOutput = snapshotWithMouseOn (dynamic_cast<juce::Component*> (outputs[1]));

    // Output 0 is not connected to b, so hovering it must not change a single pixel around b's
    // pin, while output 1 brings its own cable back.
    EXPECT_EQ (countChangedPixels (nowhere, otherOutput), 0);
    EXPECT_GT (countChangedPixels (nowhere, ownOutput), 10);
    graph.cablesVisible = true;
}

namespace
{
/** A handle of a node with several outputs that reports no outputs at all. */
struct NoOutputs : public juce::Component,
                   public MultiOutputDragSource
{
    // Holds plain pointers, so the node and the parameter must outlive the handle.
    // isConnectedToParameter() answers from target and not from the tree, so a cable is due
    // although no connection was ever made.
    NoOutputs (NodeBase* n, Parameter* p) : node (n), target (p) {}
    NodeBase* getNode() const override { return node; }
    int getOutputIndex() const override { return 0; }
    // Zero is the case under test: a hue taken from index / count, as in outputColour(), is
    // undefined here.
    int countOutputs() const override { return 0; }
    bool isConnectedToParameter (Parameter* p) const override { return p == target; }

    NodeBase* node;
    Parameter* target;
};
} // namespace

TEST (GraphOutputCables, AHandleWithoutOutputsDrawsInOpaqueBlack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "src", 0.0), mathNode ("add", "a", 0.0) }));
    auto& graph = rig.open (1200, 900);
    rig.settle();
    // JUCE takes the snapshot of an opaque component into an image without alpha, which suits
    // countPixelsLike(), as that looks at the colour channels alone.
    graph.setOpaque (true);

    auto* knob = knobOf (rig, "a");
    ASSERT_NE (knob, nullptr);
    NoOutputs handle (rig.network->getNodeWithId ("src"), knob->getParameter());
    handle.setSize (40, 20);
    rig.box ("src")->addAndMakeVisible (handle);
    // Places the 40 by 20 handle in the lower right corner of the box, 10 pixels from the right
    // edge and 5 from the bottom.
    handle.setTopLeftPosition (rig.box ("src")->getWidth() - 50, rig.box ("src")->getHeight() - 25);

    const auto area = cableArea (graph, DspNetworkGraph::getPinBounds (&handle, false), DspNetworkGraph::getPinBounds (knob, true));
    // A hidden handle has no cable either, so the first snapshot is the background and the second
    // adds what the handle brings.
    handle.setVisible (false);
    const auto without = graph.createComponentSnapshot (area, true, 1.0f);
    handle.setVisible (true);
    const auto with = graph.createComponentSnapshot (area, true, 1.0f);

    EXPECT_GT (countPixelsLike (with, juce::Colours::black, 8), countPixelsLike (without, juce::Colours::black, 8) + 10);
    // The box does not own the handle, which lives on the stack, so it is taken out again before
    // it goes.
    rig.box ("src")->removeChildComponent (&handle);
}

TEST (GraphOutputCables, AnOutputThatSwitchesABypassDrawsToTheHeader)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.xy", "pad"), node ("container.soft_bypass", "sb", { mathNode ("add", "a", 0.0) }) }));
    auto& graph = rig.open (1200, 900);
    rig.settle();

    juce::Array<MultiOutputDragSource*> outputs;
    DspNetworkGraph::collectShowingComponents (rig.graph, outputs);
    ASSERT_EQ (outputs.size(), 2);

    const auto from = DspNetworkGraph::getPinBounds (dynamic_cast<juce::Component*> (outputs[0]), false);
    // The pin is moved up by 60 so that the watched area reaches up to the header, where this
    // cable ends.
    const auto to = DspNetworkGraph::getPinBounds (&rig.box ("sb")->header, true).translated (0.0f, -60.0f);
    const auto area = cableArea (graph, from, to);
    const auto before = graph.createComponentSnapshot (area, true, 1.0f);

    auto* sb = rig.network->getNodeWithId ("sb");
    // Describes a drag from output 0: the id of the source node, the output index as text, and a
    // flag for a switching target. connectToBypass() turns this into the source "pad[0]".
    juce::DynamicObject::Ptr description (new juce::DynamicObject());
    description->setProperty ("ID", "pad");
    description->setProperty ("ParameterId", "0");
    description->setProperty ("SwitchTarget", true);
    sb->connectToBypass (juce::var (description.get()));
    rig.settle (150);
    ASSERT_EQ (sb->getDynamicBypassSource (false), "pad[0]");

    // Green while the node runs, grey while the output holds it bypassed.
    graph.repaint();
    const auto after = graph.createComponentSnapshot (area, true, 1.0f);
    // Which of the two colours is due depends on the value that output 0 holds, so the state is
    // read from the node.
    const auto cableColour = sb->isBypassed() ? juce::Colour (0xff808080) : juce::Colour (0xff90ffb1);
    EXPECT_GT (countPixelsLike (after, cableColour, 12), countPixelsLike (before, cableColour, 12) + 20);
}

//==============================================================================
namespace
{
struct LocalCableRig : public GraphRig
{
    LocalCableRig()
        : GraphRig (node ("container.chain", "net", { node ("routing.send", "s1"), node ("routing.receive", "r1"), node ("routing.receive", "r2") }))
    {
        prepare();
        // Connecting and disconnecting go through the undo manager, and one of the tests takes a
        // disconnection back.
        network->setEnableUndoManager (true);
        open (1000, 900);
        settle();
    }

    // Gives the first cable editor showing in the node's box, or nullptr if there is none. The
    // tests keep the pointer across drags, which relies on a new connection leaving the boxes in
    // place.
    cable::dynamic::editor* editorOf (const juce::String& id)
    {
        juce::Array<cable::dynamic::editor*> editors;
        DspNetworkGraph::collectShowingComponents (box (id), editors);
        return editors.isEmpty() ? nullptr : editors.getFirst();
    }

    juce::String connectionText()
    {
        // The send keeps the link for both sides: the ids of its receivers, sorted and joined with
        // ";", as in "r1;r2". It is empty while nothing is connected.
        auto* s = network->getNodeWithId ("s1");
        return s->getNodePropertyValue ("Connection").toString();
    }

    /** Drags from one editor's centre onto another's with real mouse events. */
    void dragOnto (juce::Component& from, juce::Component& to)
    {
        mivo::test::PeerEvents ev (window);
        // Without the wait, the press could pair up with an earlier click to form a double click,
        // and that disconnects a connected receive.
        ev.waitOutDoubleClick();
        const auto a = ev.centreOf (from);
        const auto b = ev.centreOf (to);
        ev.press (a);

        // Small steps with a pause after each let the drag begin and the target notice the pointer
        // before the button is released.
        for (int i = 1; i <= 10; ++i)
        {
            ev.drag (a + (b - a) * ((float) i / 10.0f));
            settle (15);
        }

        ev.release (b);
        settle (150);
    }
};
} // namespace

TEST (GraphLocalCables, SendAndReceiveBoxesShowTheirCableEditors)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LocalCableRig rig;
    auto* send = rig.editorOf ("s1");
    auto* receive = rig.editorOf ("r1");
    ASSERT_NE (send, nullptr);
    ASSERT_NE (receive, nullptr);

    EXPECT_TRUE (send->isSendEditor());
    EXPECT_FALSE (receive->isSendEditor());
    // The offsets of the two kinds mirror each other: 41 to the right for a send, 41 to the left
    // for a receive.
    EXPECT_EQ ((double) send->getProperties()["circleOffsetX"], 41.0);
    EXPECT_EQ ((double) receive->getProperties()["circleOffsetX"], -41.0);
    EXPECT_EQ ((double) receive->getProperties()["circleOffsetY"], -11.5);
    EXPECT_EQ (send->getHeight(), 18);

    // Only a send and a receive accept each other.
    EXPECT_TRUE (send->accepts (*receive));
    EXPECT_TRUE (receive->accepts (*send));
    EXPECT_FALSE (receive->accepts (*rig.editorOf ("r2")));

    // Nothing connected: no meters, the texts ask for a drag.
    EXPECT_FALSE (send->isConnected());
    EXPECT_FALSE (receive->isConnected());
    EXPECT_FALSE (send->meter.isVisible());
}

TEST (GraphLocalCables, DraggingEitherWayConnectsAndTheCableIsDrawn)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LocalCableRig rig;
    auto* send = rig.editorOf ("s1");
    auto* r1 = rig.editorOf ("r1");
    auto* r2 = rig.editorOf ("r2");
    ASSERT_NE (r2, nullptr);

    auto& graph = *rig.graph;
    // The chain stacks its boxes as s1, r1, r2, so an area from the first to the last spans r1 and
    // its cable as well.
    const auto area = cableArea (graph, DspNetworkGraph::getPinBounds (send, false), DspNetworkGraph::getPinBounds (r2, false));
    const auto before = graph.createComponentSnapshot (area, true, 1.0f);

    // Receive onto send, then send onto the other receive: the list stays sorted.
    rig.dragOnto (*r2, *send);
    EXPECT_EQ (rig.connectionText(), "r2");
    rig.dragOnto (*send, *r1);
    // r2 was connected first and still comes second, so the text is ordered by id and not by time.
    EXPECT_EQ (rig.connectionText(), "r1;r2");

    EXPECT_TRUE (send->feeds (*r1));
    EXPECT_TRUE (send->feeds (*r2));
    EXPECT_TRUE (r1->isConnected());
    EXPECT_TRUE (r1->meter.isVisible());
    EXPECT_TRUE (send->meter.isVisible());

    // The highlights of the drag are gone afterwards.
    EXPECT_FALSE (r1->isHighlighted());
    EXPECT_FALSE (r2->isHighlighted());

    graph.repaint();
    const auto after = graph.createComponentSnapshot (area, true, 1.0f);
    EXPECT_GT (countChangedPixels (before, after), 40) << "the cables from the send";
}

TEST (GraphLocalCables, RightClickOrDoubleClickOnAConnectedReceiveDisconnects)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LocalCableRig rig;
    auto* send = rig.editorOf ("s1");
    auto* r1 = rig.editorOf ("r1");
    auto* r2 = rig.editorOf ("r2");
    rig.dragOnto (*r1, *send);
    rig.dragOnto (*r2, *send);
    ASSERT_EQ (rig.connectionText(), "r1;r2");

    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    ev.rightPress (ev.centreOf (*r1));
    rig.settle();
    EXPECT_EQ (rig.connectionText(), "r2");
    EXPECT_FALSE (r1->isConnected());
    EXPECT_FALSE (r1->meter.isVisible());

    // Again on the now unconnected receive: nothing happens.
    ev.waitOutDoubleClick();
    ev.rightPress (ev.centreOf (*r1));
    rig.settle();
    EXPECT_EQ (rig.connectionText(), "r2");

    // Gives the double click a transaction of its own, so that undo() restores r2 and leaves the
    // earlier removal of r1 alone.
    rig.network->getUndoManager (true)->beginNewTransaction();
    ev.waitOutDoubleClick();
    // Two clicks without a wait between them make the double click.
    ev.click (ev.centreOf (*r2));
    ev.click (ev.centreOf (*r2));
    rig.settle();
    EXPECT_EQ (rig.connectionText(), "");
    EXPECT_FALSE (r2->isConnected());

    // The connection was made and removed through the undo manager.
    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.connectionText(), "r2");
}

TEST (GraphLocalCables, AConnectedReceiveTurnsRedUnderTheMouse)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LocalCableRig rig;
    auto* send = rig.editorOf ("s1");
    auto* r1 = rig.editorOf ("r1");
    auto* r2 = rig.editorOf ("r2");
    rig.dragOnto (*r1, *send);
    ASSERT_TRUE (r1->isConnected());

    // Pixels pushed towards red by the tint over the capsule.
    auto reddish = [] (juce::Component& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        // Counts pixels whose red exceeds their green by more than 25: red 200 with green 170
        // counts, red 200 with green 180 does not.
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y); (int) p.getRed() - (int) p.getGreen() > 25)
                    ++n;

        return n;
    };

    // Taken while the pointer is off r1, as the value the count has to return to at the end.
    const int idle = reddish (*r1);
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();

    struct Case
    {
        const char* what;
        cable::dynamic::editor* editor;
        bool tinted;
    };

    // Only a connected receive shows that a click would disconnect it; the send and an
    // unconnected receive stay as they are.
    for (auto c : { Case { "connected receive", r1, true }, Case { "send", send, false }, Case { "unconnected receive", r2, false } })
    {
        // The send is connected too, since r1 was dropped on it, and must still stay as it is: the
        // tint needs an editor that is both a receive and connected.
        const int before = reddish (*c.editor);
        ev.hover (ev.centreOf (*c.editor));
        rig.settle (30);
        // The two cases without a tint would also pass if the pointer had missed the editor, so
        // its position is asserted first.
        ASSERT_TRUE (c.editor->isMouseOver (true)) << c.what;
        const int over = reddish (*c.editor);

        // The tint has to add more than four full rows of pixels. For an editor 100 wide that is
        // more than 400, far above a few changed edge pixels.
        if (c.tinted)
            EXPECT_GT (over, before + c.editor->getWidth() * 4) << c.what;
        else
            EXPECT_EQ (over, before) << c.what;
    }

    // Away from it again: the tint is gone.
    ev.hover (ev.centreOf (*rig.box ("net")).withY (5.0f));
    rig.settle (30);
    EXPECT_FALSE (r1->isMouseOver (true));
    EXPECT_EQ (reddish (*r1), idle);
}

TEST (GraphLocalCables, AMismatchOnlyColoursTheOutlineAndTheDropStillConnects)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LocalCableRig rig;
    auto* send = rig.editorOf ("s1");
    auto* r1 = rig.editorOf ("r1");

    // A receiver prepared for one channel against a send with two.
    auto* in = dynamic_cast<InterpretedNode*> (rig.network->getNodeWithId ("r1"));
    ASSERT_NE (in, nullptr);
    // The cast is not checked at run time; it holds because r1 was created as routing.receive.
    auto* receive = static_cast<cable::dynamic::ReceiveType*> (in->obj.getObjectPtr());
    PrepareSpecs mono;
    mono.sampleRate = 48000.0;
    mono.blockSize = 512;
    mono.numChannels = 1;
    // Prepares this one receiver and leaves the send with its two channels, which creates the
    // mismatch.
    receive->prepare (mono);

    // Connected once so that the send side knows the receiver's specs.
    rig.dragOnto (*r1, *send);
    ASSERT_EQ (rig.connectionText(), "r1");

    juce::DragAndDropTarget::SourceDetails details (juce::var ("LocalCable"), r1, {});
    send->itemDragEnter (details);
    // The message is read between enter and exit, while the drag is over the send. It has to
    // mention the channel count of 2.
    EXPECT_TRUE (send->getCompatibilityError().contains ("2")) << send->getCompatibilityError();
    send->itemDragExit (details);
    send->itemDropped (details);
    // r1 was connected already, so dropping it once more must neither remove it nor list it twice.
    EXPECT_EQ (rig.connectionText(), "r1");
}

TEST (GraphLocalCables, TheMetersShowTheCableTimesEachSidesGain)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    LocalCableRig rig;
    auto* send = rig.editorOf ("s1");
    auto* r1 = rig.editorOf ("r1");
    auto* r2 = rig.editorOf ("r2");
    rig.dragOnto (*r1, *send);
    ASSERT_TRUE (r1->isConnected());

    rig.network->getNodeWithId ("r1")->getParameterFromIndex (0)->setValueSync (0.5);
    juce::AudioBuffer<float> block (2, 512);

    // Different levels reveal a swap of left and right, and the negative one shows that the meter
    // takes the magnitude.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), c == 0 ? 0.5f : -0.25f, 512);

    rig.network->process (block);

    // The timer callbacks are called by hand, so the meters take in this block at once and not at
    // some later tick.
    for (auto* e : { send, r1, r2 })
        e->timerCallback();

    // The send side at gain 1, the receive side at its feedback, per channel; unconnected: silence.
    EXPECT_NEAR (send->meter.getLeftPeak(), 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_NEAR (send->meter.getRightPeak(), 20.0f * std::log10 (0.25f), 0.01f);
    EXPECT_NEAR (r1->meter.getLeftPeak(), 20.0f * std::log10 (0.25f), 0.01f);
    EXPECT_NEAR (r1->meter.getRightPeak(), 20.0f * std::log10 (0.125f), 0.01f);
    EXPECT_EQ (r2->meter.getLeftPeak(), mivo::VuMeter::minDecibels);
}

TEST (GraphLocalCables, ACapsuleDroppedOnAKnobLeavesTheKnobsConnectionAlone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "mod"), node ("routing.receive", "r1"), mathNode ("add", "a", 0.0) }));
    rig.open (1000, 900);
    rig.settle();

    auto* knob = knobOf (rig, "a");
    auto* handle = handleOf (rig, "mod");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (handle, nullptr);

    // The knob gets a modulation connection first, so that there is something a dropped capsule
    // could replace.
    juce::DragAndDropTarget::SourceDetails modulation (createDragDescription ("mod", {}, true), handle, {});
    ASSERT_TRUE (knob->isInterestedInDragSource (modulation));
    knob->itemDropped (modulation);
    rig.settle();
    auto* a = rig.network->getNodeWithId ("a")->getParameterFromIndex (0);
    ASSERT_TRUE (a->findIncomingConnection().isValid());

    juce::Array<cable::dynamic::editor*> editors;
    DspNetworkGraph::collectShowingComponents (rig.box ("r1"), editors);
    ASSERT_EQ (editors.size(), 1);
    juce::DragAndDropTarget::SourceDetails capsule (juce::var ("LocalCable"), editors.getFirst(), {});
    // JUCE delivers a drop just to a target that has shown interest, so a refusal at this point is
    // what keeps the capsule away from the existing connection.
    EXPECT_FALSE (knobOf (rig, "a")->isInterestedInDragSource (capsule));
    EXPECT_TRUE (a->findIncomingConnection().isValid());
}
