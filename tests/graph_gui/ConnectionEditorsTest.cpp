/*
 * Builds a small graph with a fader of several outputs, connects those outputs to math nodes, and
 * checks the editors that list, colour and delete the connections. The rig holds the network, the
 * fader and its output list; tests connect through it, let the graph settle, then build an editor
 * directly or open it by mouse. Connections live in the fader's value tree, and rows follow that
 * tree with a delay, so tests pump messages before they count rows again. The last test stands
 * apart and checks the shared look of the data editors without a graph.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/controls/MultiConnectionEditor.h"
#include "dsp_network/editor/data/ComplexUiLookAndFeel.h"
#include "dsp_network/nodes/control/XfaderNode.h"

namespace connection_editors_test
{
using namespace scriptnode;
using namespace scriptnode::test;
using Multi = parameter::ui::dynamic_list_editor::MultiConnectionEditor;

/** A handle of one output that can say what a drag from it carries. */
struct OutputHandle : public parameter::ui::dynamic_list_editor::DragComponent
{
    using DragComponent::DragComponent;
    using DragComponent::createDragDescriptionFor;
};

/** The fader "fade" with three outputs, followed by n math nodes "t0", "t1"... */
juce::ValueTree faderNetwork (int numTargets)
{
    // The targets are appended behind the fader, and without an undo manager, so building the tree
    // leaves nothing to undo.
    auto chain = node ("container.chain", "net", { node ("control.xfader", "fade") });
    auto nodes = chain.getChildWithName (GraphIds::Nodes);

    for (int i = 0; i < numTargets; ++i)
        nodes.addChild (mathNode ("add", "t" + juce::String (i), 0.0), -1, nullptr);

    return chain;
}

// Opens a network with the fader and sets it to three outputs. The graph has to settle after
// opening and again after the output count changes, before outputs are connected or read.
struct FaderRig
{
    explicit FaderRig (int numTargets = 3) : rig (faderNetwork (numTargets))
    {
        // Set before any connection is made; the delete test needs the network's undo manager to
        // bring a connection back.
        rig.network->setUseUndoManager (true);
        rig.open();
        rig.settle();
        fader = rig.network->getNodeWithId ("fade");
        auto* w = dynamic_cast<WrapperNode*> (fader);
        // The cast is unchecked: it holds only while "fade" is an xfader whose parameter is a
        // dynamic_list. The pointer is borrowed from the node, so it must not outlive the rig.
        list = &static_cast<control::xfader<parameter::dynamic_list>*> (w->getWrappedObject())->getParameter();
        fader->setNodePropertyValue ("NumParameters", 3);
        rig.settle();
    }

    /** Connects output index to the "Value" of the math node "t<n>". */
    void connect (int output, int target)
    {
        // The handle exists just to produce the drag description for this output; the connection
        // is then made as a drop on the target would make it, without mouse events.
        OutputHandle handle (output, nullptr);
        auto* source = dynamic_cast<ModulationSourceNode*> (fader);
        rig.network->getNodeWithId ("t" + juce::String (target))->getParameterFromIndex (0)->addConnectionFrom (
            handle.createDragDescriptionFor (*source));
    }

    /** Connects each (output, target) pair and lets the lists rebuild. */
    void connectAll (std::initializer_list<std::pair<int, int>> pairs)
    {
        for (auto [output, target] : pairs)
            connect (output, target);

        // One settle after the whole batch is enough; connect() itself does not wait, so a caller
        // using it directly must settle afterwards.
        rig.settle();
    }

    /** An output-list editor over the fader's list inside the fader's box, as the node shows it. */
    parameter::ui::dynamic_list_editor& showListEditor()
    {
        listEditor = std::make_unique<parameter::ui::dynamic_list_editor> (list, nullptr);
        rig.box ("fade")->addAndMakeVisible (*listEditor);
        // Inside the box's 120 x 110, so that every handle can be hit.
        listEditor->setBounds (10, 35, 100, 70);
        // Run once by hand, so that the test need not wait for the timer before it uses the
        // handles and the button.
        listEditor->timerCallback();
        return *listEditor;
    }

    // A missing child gives an invalid tree, which has no children, so an output without
    // connections counts as 0 here.
    juce::ValueTree connectionsOf (int output)
    {
        return fader->getValueTree().getChildWithName (ConnectionIds::SwitchTargets).getChild (output).getChildWithName (
            ConnectionIds::Connections);
    }

    // Declared first and therefore destroyed last: the list editor below goes while the network
    // and the list it shows still exist.
    GraphRig rig;
    NodeBase* fader = nullptr;
    parameter::dynamic_list* list = nullptr;
    std::unique_ptr<parameter::ui::dynamic_list_editor> listEditor;
};

// Paints the component alone at scale 1, so p is in the component's own coordinates and nothing
// behind it mixes into the colour.
juce::Colour centrePixel (juce::Component& c, juce::Point<int> p)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (p.x, p.y);
}

// Output 3 has no connection and gets no column: two columns of 416 pixels make the width of 832.
// Within a column the rows take 400 pixels, which leaves 16 beside them.
TEST (ConnectionEditors, EditConnectionsShowsOneColumnPerOutputThatHasConnections)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    r.connectAll ({ { 0, 0 }, { 0, 1 }, { 1, 2 } });
    ASSERT_EQ (r.connectionsOf (0).getNumChildren(), 2);
    ASSERT_EQ (r.connectionsOf (1).getNumChildren(), 1);

    Multi editor (r.list);
    EXPECT_EQ (editor.getName(), "Edit Connections");
    ASSERT_EQ (editor.getNumOutputEditors(), 2);
    EXPECT_EQ (editor.getWidth(), 832);

    auto* first = editor.getOutputEditor (0);
    auto* second = editor.getOutputEditor (1);
    EXPECT_EQ (first->getName(), "Output 1");
    EXPECT_EQ (second->getName(), "Output 2");
    // The height is set to 0 on both sides, so only position and width are compared; the height
    // depends on the rows.
    EXPECT_EQ (first->getBounds().withHeight (0), juce::Rectangle<int> (0, 0, 416, 0));
    EXPECT_EQ (second->getBounds().withHeight (0), juce::Rectangle<int> (416, 0, 416, 0));
    EXPECT_EQ (editor.getHeight(), juce::jmax (first->getOutputEditor()->getHeight(), second->getOutputEditor()->getHeight()));

    auto* rows = first->getOutputEditor();
    ASSERT_EQ (rows->getNumRows(), 2);
    EXPECT_EQ (rows->getWidth(), 400);
    EXPECT_EQ (rows->getRow (0)->getTitle(), "t0.Value");
    EXPECT_EQ (rows->getRow (1)->getTitle(), "t1.Value");
    EXPECT_EQ (rows->getHeight(), rows->getRow (0)->getHeight() + rows->getRow (1)->getHeight());
    // Rows are stacked without a gap: the second begins where the first ends.
    EXPECT_EQ (rows->getRow (1)->getY(), rows->getRow (0)->getHeight());

    // The row: badge and title in the top 24 pixels, the delete button at the top right, the
    // connection's properties below without the ids.
    auto* row = rows->getRow (0);
    EXPECT_EQ (row->getWidth(), row->propertyEditor.getWidth());
    EXPECT_EQ (row->deleteButton.getBounds(), juce::Rectangle<int> (row->getWidth() - 22, 2, 20, 20));
    EXPECT_EQ (row->propertyEditor.getBounds(), juce::Rectangle<int> (0, 24, row->getWidth(), row->getHeight() - 24));
    int shown = 0;

    // The expected count is taken from the connection's own properties, so a property added to
    // connections later needs no change here, provided the editor shows it.
    for (int i = 0; i < row->data.getNumProperties(); ++i)
        if (! juce::StringArray ({ "NodeId", "ParameterId", "Enabled" }).contains (row->data.getPropertyName (i).toString()))
            ++shown;

    EXPECT_EQ (row->propertyEditor.panel.getNumRows(), shown);

    for (int i = 0; i < row->propertyEditor.panel.getNumRows(); ++i)
    {
        const auto name = row->propertyEditor.panel.getRow (i)->getName();
        EXPECT_NE (name, "NodeId");
        EXPECT_NE (name, "ParameterId");
        EXPECT_NE (name, "Enabled");
    }
}

// With three outputs the hues are 0.2, 0.4 and 0.6, that is 0.2 times the index plus one. The
// alpha of 0x66 is 102 of 255, or 40 per cent.
TEST (ConnectionEditors, TheRowsOfEachOutputShareItsHue)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    r.connectAll ({ { 0, 0 }, { 1, 1 }, { 2, 2 } });

    Multi editor (r.list);
    ASSERT_EQ (editor.getNumOutputEditors(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* row = editor.getOutputEditor (i)->getOutputEditor()->getRow (0);
        ASSERT_NE (row, nullptr);
        const auto expected = Multi::ConnectionEditor::getBadgeColour (i, 3);
        EXPECT_NEAR (expected.getHue(), 0.2f * (float) (i + 1), 0.01f) << i;
        EXPECT_EQ (expected.getAlpha(), 0x66);

        // The badge square as painted on its own.
        const auto painted = centrePixel (*row, { 12, 12 });
        // The tolerance is wider than for the computed colour, because a translucent pixel is
        // stored premultiplied in 8 bits and loses some of its hue's precision.
        EXPECT_NEAR (painted.getHue(), expected.getHue(), 0.02f) << i;
        EXPECT_NEAR (painted.getAlpha(), 0x66, 2) << i;
    }

    // No outputs at all must still give a defined colour, here a fully transparent one.
    EXPECT_EQ (Multi::ConnectionEditor::getBadgeColour (0, 0), juce::Colours::transparentBlack);
}

// Covers the extremes of the height: an output without connections keeps its width but has a
// height of 0, while 30 rows stop at 500 pixels and scroll inside the viewport.
TEST (ConnectionEditors, OutputsWithoutConnectionsAreEmptyAndLongListsScroll)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r (30);

    for (int i = 0; i < 30; ++i)
        r.connect (0, i);

    r.rig.settle();
    ASSERT_EQ (r.connectionsOf (0).getNumChildren(), 30);

    Multi::WrappedOutputEditor empty (*r.list->getOutput (1));
    EXPECT_FALSE (empty.hasConnections);
    EXPECT_EQ (empty.outputIndex, 1);
    EXPECT_EQ (empty.getWidth(), 416);
    EXPECT_EQ (empty.getHeight(), 0);
    EXPECT_EQ (empty.getOutputEditor()->getBounds(), juce::Rectangle<int> (0, 0, 400, 0));

    Multi::WrappedOutputEditor full (*r.list->getOutput (0));
    EXPECT_TRUE (full.hasConnections);
    EXPECT_EQ (full.getWidth(), 416);
    EXPECT_EQ (full.getHeight(), 500);
    EXPECT_EQ (full.getOutputEditor()->getNumRows(), 30);
    EXPECT_GT (full.getOutputEditor()->getHeight(), 500);
    EXPECT_TRUE (full.viewport.canScrollVertically());

    // Only the output that has connections gets a column.
    Multi editor (r.list);
    EXPECT_EQ (editor.getNumOutputEditors(), 1);
    EXPECT_EQ (editor.getWidth(), 416);
    EXPECT_EQ (editor.getHeight(), 500);

    // A slot whose tree has no parent has no index.
    parameter::dynamic_list::MultiOutputSlot detached (r.fader, juce::ValueTree (ConnectionIds::SwitchTarget));
    // Names count from one, so index 1 reads "Output 2" and the missing index -1 reads "Output 0".
    // Such a slot must still be able to build an empty editor.
    Multi::WrappedOutputEditor orphan (detached);
    EXPECT_EQ (orphan.outputIndex, -1);
    EXPECT_EQ (orphan.getName(), "Output 0");
    EXPECT_FALSE (orphan.hasConnections);
}

// Follows the whole path by mouse: the edit button opens the popup, the row's button deletes, and
// undo restores the connection at its old place in the list.
TEST (ConnectionEditors, TheEditButtonOpensTheViewAndADeleteCanBeUndone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    r.connectAll ({ { 0, 0 }, { 0, 1 } });

    auto& listEditor = r.showListEditor();

    mivo::test::PeerEvents events (r.rig.window);
    events.click (events.centreOf (listEditor.editButton));
    r.rig.settle();

    auto* holder = r.rig.window.viewport->getPopupHolder();
    ASSERT_NE (holder, nullptr);
    // The popup owns this editor, so the pointers taken from it are good only while the popup
    // stays open.
    auto* editor = dynamic_cast<Multi*> (holder->getContent());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getNumOutputEditors(), 1);

    auto* rows = editor->getOutputEditor (0)->getOutputEditor();
    ASSERT_EQ (rows->getNumRows(), 2);

    auto& um = *r.rig.network->getUndoManager();
    // Starts a transaction of its own for the delete; otherwise the undo below could also take
    // back the connections made during setup.
    um.beginNewTransaction();
    // Without the pause this click could be taken as the second half of a double click with the
    // one on the edit button.
    events.waitOutDoubleClick();
    events.click (events.centreOf (rows->getRow (0)->deleteButton));

    // Removed at once; the row goes with the next rebuild.
    EXPECT_EQ (r.connectionsOf (0).getNumChildren(), 1);
    // The same list object is asked again after the rebuild, but its row objects may be new, so
    // each row is fetched afresh rather than kept.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return rows->getNumRows() == 1; }));
    EXPECT_EQ (rows->getRow (0)->getTitle(), "t1.Value");

    um.beginNewTransaction();
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (r.connectionsOf (0).getNumChildren(), 2);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return rows->getNumRows() == 2; }));
    EXPECT_EQ (rows->getRow (0)->getTitle(), "t0.Value");
    EXPECT_EQ (rows->getRow (1)->getTitle(), "t1.Value");

    // Closes the popup before the rig is torn down, as its editor shows connections of the rig's
    // network.
    r.rig.window.viewport->showPopup (nullptr, {});
}

// A right click leads to a single output's editor, not to the view with all columns, so the
// content is cast to a different type than in the edit button's test.
TEST (ConnectionEditors, ARightClickOnAnOutputHandleOpensThatOutputsConnections)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    r.connectAll ({ { 0, 0 }, { 1, 1 }, { 1, 2 } });

    auto& listEditor = r.showListEditor();
    ASSERT_EQ (listEditor.getNumDragComponents(), 3);

    mivo::test::PeerEvents events (r.rig.window);
    // The press alone has to open the popup; no release is sent.
    events.rightPress (events.centreOf (*listEditor.getDragComponent (1)));
    r.rig.settle();

    auto* holder = r.rig.window.viewport->getPopupHolder();
    ASSERT_NE (holder, nullptr);
    auto* output = dynamic_cast<Multi::WrappedOutputEditor*> (holder->getContent());
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->outputIndex, 1);
    EXPECT_EQ (output->getName(), "Output 2");
    ASSERT_EQ (output->getOutputEditor()->getNumRows(), 2);
    EXPECT_EQ (output->getOutputEditor()->getRow (0)->getTitle(), "t1.Value");

    r.rig.window.viewport->showPopup (nullptr, {});
}

// Guards an editor that is still open when the output it was built from is replaced. Afterwards
// both directions are tried: a delete through the old view and a new connection made from outside.
TEST (ConnectionEditors, RowsKeepFollowingTheirOutputAfterTheListRebuiltItsOutputs)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    r.connectAll ({ { 0, 0 }, { 0, 1 } });

    Multi::WrappedOutputEditor output (*r.list->getOutput (0));
    auto* rows = output.getOutputEditor();
    ASSERT_EQ (rows->getNumRows(), 2);

    // A new output count replaces every output object of the list; the open view keeps to the
    // output's tree, which stays.
    r.fader->setNodePropertyValue ("NumParameters", 4);
    r.rig.settle();
    ASSERT_EQ (r.list->countOutputs(), 4);

    // Called directly, because this editor was never put on a window and cannot receive mouse
    // events. Deleting row 1 removes t1 and leaves t0.
    rows->getRow (1)->buttonClicked (&rows->getRow (1)->deleteButton);
    EXPECT_EQ (r.connectionsOf (0).getNumChildren(), 1);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return rows->getNumRows() == 1; }));
    EXPECT_EQ (rows->getRow (0)->getTitle(), "t0.Value");

    // The new connection goes to the end of the output's list, so t2 appears as row 1 behind t0.
    r.connectAll ({ { 0, 2 } });
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return rows->getNumRows() == 2; }));
    EXPECT_EQ (rows->getRow (1)->getTitle(), "t2.Value");
}

// The fader has three outputs but nothing is connected, so the click must leave the viewport
// without a popup holder.
TEST (ConnectionEditors, TheEditButtonOpensNothingWithoutConnections)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FaderRig r;
    auto& listEditor = r.showListEditor();

    mivo::test::PeerEvents events (r.rig.window);
    events.click (events.centreOf (listEditor.editButton));
    r.rig.settle();
    EXPECT_EQ (r.rig.window.viewport->getPopupHolder(), nullptr);
}

TEST (ComplexDataLook, OneLookDrawsEveryDataEditorInTheNodeColour)
{
    using Laf = data::ui::pimpl::complex_ui_laf;
    Laf laf;
    // The casts start from the plain JUCE base and thus test at run time that this one object also
    // offers each editor's drawing methods.
    juce::LookAndFeel& base = laf;

    EXPECT_NE (dynamic_cast<mivo::ScriptnodeComboBoxLookAndFeel*> (&base), nullptr);
    EXPECT_NE (dynamic_cast<mivo::TableEditor::LookAndFeelMethods*> (&base), nullptr);
    EXPECT_NE (dynamic_cast<mivo::SliderPack::LookAndFeelMethods*> (&base), nullptr);
    EXPECT_NE (dynamic_cast<mivo::MivoAudioThumbnail::LookAndFeelMethods*> (&base), nullptr);
    EXPECT_NE (dynamic_cast<mivo::FilterGraph::LookAndFeelMethods*> (&base), nullptr);
    EXPECT_NE (dynamic_cast<mivo::RingBufferComponentBase::LookAndFeelMethods*> (&base), nullptr);
    EXPECT_NE (dynamic_cast<mivo::AhdsrGraph::LookAndFeelMethods*> (&base), nullptr);

    // Outside a node box the envelope ball is light grey, a 6 pixel dot on its point.
    mivo::AhdsrGraph graph;
    graph.setSize (100, 50);
    juce::Image img (juce::Image::ARGB, 100, 50, true);

    {
        // The inner scope ends the drawing context before the pixels are read, so that all drawing
        // has reached the image.
        juce::Graphics g (img);
        laf.drawAhdsrBall (g, graph, { 20.0f, 20.0f });
    }

    EXPECT_EQ (img.getPixelAt (20, 20), juce::Colour (0xffdadada));
    // A dot 6 pixels wide around x = 20 reaches from 17 to 23, so x = 26 must have stayed
    // transparent.
    EXPECT_EQ (img.getPixelAt (26, 20).getAlpha(), 0);

    struct Case
    {
        int index;
        float alpha;
    };

    // Older goniometer trails are fainter; indices past the last draw nothing.
    for (auto c : { Case { 0, 1.0f }, Case { 1, 0.5f }, Case { 2, 0.25f }, Case { 5, 0.03f }, Case { 6, 0.0f }, Case { -1, 0.0f } })
    {
        // The steps only begin as halves: index 5 expects 0.03, where halving from 1 would give
        // 0.03125. Negative indices are as invisible as those past the end.
        EXPECT_FLOAT_EQ (Laf::getTrailAlpha (c.index), c.alpha) << c.index;

        juce::Image dots (juce::Image::ARGB, 10, 10, true);
        {
            juce::Graphics g (dots);
            juce::RectangleList<float> rects;
            rects.add ({ 0.0f, 0.0f, 10.0f, 10.0f });
            // The rectangle fills the whole image, so the centre pixel carries the trail's alpha
            // alone.
            laf.drawGridLines (g, graph, rects, c.index);
        }
        // Alpha is stored in 8 bits: 0.03 becomes 8 of 255, about 0.031, hence the tolerance.
        EXPECT_NEAR (dots.getPixelAt (5, 5).getFloatAlpha(), c.alpha, 0.01f) << c.index;
    }

    // The thumbnail's panel is black at alpha 76.
    mivo::MivoAudioThumbnail thumbnail;
    thumbnail.setSize (60, 40);
    juce::Image panel (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (panel);
        laf.drawThumbnailBackground (g, thumbnail, true, { 0, 0, 60, 40 });
    }
    EXPECT_EQ (panel.getPixelAt (30, 20).getAlpha(), 76);
}
} // namespace connection_editors_test
