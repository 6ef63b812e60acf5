/*
 * Builds small networks in a GraphRig and checks two editor components against them: a popup with
 * one knob for each root parameter, and a property panel with one editor for each selected node.
 * Layouts are compared as exact pixel bounds. Later changes go through the parameter tree or the
 * node selection, and the tests pump messages or let the rig settle before they look at the
 * components again. The last test builds no component and checks the comparison that orders nodes
 * by their place in the tree.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/graph/NodePropertyContent.h"
#include "dsp_network/editor/graph/ParameterPopup.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A chain "net" whose root node has the given number of macro parameters. */
juce::ValueTree chainWithParameters (int n)
{
    // The parameters are added before a network is built from this tree, so the popup finds them
    // when it is constructed.
    auto root = node ("container.chain", "net", { mathNode ("add", "a", 0.0) });
    juce::ValueTree params (GraphIds::Parameters);

    for (int i = 0; i < n; ++i)
    {
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, "P" + juce::String (i), nullptr);
        p.setProperty (GraphIds::MinValue, 0.0, nullptr);
        p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
        p.setProperty (GraphIds::Value, 0.5, nullptr);
        // Index -1 appends, so child order follows the numbers in the IDs: P0, P1 and so on.
        params.addChild (p, -1, nullptr);
    }

    root.addChild (params, -1, nullptr);
    return root;
}
} // namespace

TEST (ParameterPopup, OneKnobPerRootParameterAtItsSize)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        int numParameters, width;
    };

    // Each knob takes 128 pixels, but the popup never gets narrower than 256 here: 5 knobs give 5
    // * 128 = 640, while 0 and 1 knob both give 256.
    for (auto c : { Case { 0, 256 }, Case { 1, 256 }, Case { 5, 640 } })
    {
        GraphRig rig (chainWithParameters (c.numParameters));
        ParameterPopup popup (rig.network.get());
        EXPECT_EQ (popup.getNumKnobs(), c.numParameters);
        EXPECT_EQ (popup.getWidth(), c.width) << c.numParameters;
        EXPECT_EQ (popup.getHeight(), 96);
        EXPECT_EQ (popup.getName(), "net Parameters");

        // Knob 4 starts at 512 and ends at 640, the popup's right edge. Vertically, 10 pixels stay
        // free above and below: 10 + 76 + 10 = 96.
        for (int i = 0; i < c.numParameters; ++i)
            EXPECT_EQ (popup.getKnob (i)->getBounds(), juce::Rectangle<int> (128 * i, 10, 128, 76));
    }
}

TEST (ParameterPopup, AnEmptyPopupSaysSo)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (chainWithParameters (0));
    ParameterPopup popup (rig.network.get());
    EXPECT_EQ (popup.getWidth(), 256);

    // The text is drawn in the middle; with a knob the middle stays dark.
    auto img = popup.createComponentSnapshot (popup.getLocalBounds(), true, 1.0f);
    // Counts the pixels with any alpha in rows 40 to 55, a band around the middle of the 96 pixel
    // height. Testing alpha keeps the check independent of the text's colour.
    int lit = 0;

    for (int x = 0; x < img.getWidth(); ++x)
        for (int y = 40; y < 56; ++y)
            lit += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (lit, 50);
}

TEST (ParameterPopup, AddedParametersGetKnobsAfterTheNotification)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (chainWithParameters (1));
    ParameterPopup popup (rig.network.get());
    ASSERT_EQ (popup.getNumKnobs(), 1);

    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, "Extra", nullptr);
    p.setProperty (GraphIds::MinValue, 0.0, nullptr);
    p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
    p.setProperty (GraphIds::Value, 0.0, nullptr);
    // The parameter goes straight into the root's tree and the popup is not told directly, so the
    // new knob has to come from the tree's change being passed on.
    rig.network->getRootNode()->getParameterTree().addChild (p, -1, nullptr);

    // Equal counts alone could end the wait too early, since both sides may still say 1 before the
    // change has arrived. The second condition demands a knob beyond the first.
    mivo::test::pumpUntil ([&] { return popup.getNumKnobs() == rig.network->getRootNode()->getNumParameters() && popup.getNumKnobs() > 1; });
    EXPECT_EQ (popup.getNumKnobs(), rig.network->getRootNode()->getNumParameters());
    EXPECT_GE (popup.getNumKnobs(), 2);
}

TEST (NodePropertyContent, OneEditorPerSelectedNodeStackedWithoutGaps)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "a", 0.0), mathNode ("mul", "b", 0.0) }));
    NodePropertyContent panel (rig.network.get());
    panel.setSize (300, 400);

    rig.network->addToSelection (rig.network->getNodeWithId ("a"), 0);
    // Shift extends the selection, so "a" stays selected beside "b" and two editors are expected.
    rig.network->addToSelection (rig.network->getNodeWithId ("b"), DspNetwork::ShiftModifier);
    rig.settle();

    ASSERT_EQ (panel.getNumEditors(), 2);
    EXPECT_EQ (panel.getEditor (0)->getY(), 0);
    // The second editor starts exactly where the first ends, and the content ends with the last
    // editor, so neither a gap nor a trailing margin can slip in.
    EXPECT_EQ (panel.getEditor (1)->getY(), panel.getEditor (0)->getBottom());
    EXPECT_EQ (panel.getContent().getHeight(), panel.getEditor (1)->getBottom());
    EXPECT_EQ (panel.getEditor (0)->getWidth(), panel.getContent().getWidth());

    rig.network->deselectAll();
    rig.settle();
    EXPECT_EQ (panel.getNumEditors(), 0);
    EXPECT_EQ (panel.getContent().getHeight(), 0);
}

TEST (NodePropertyContent, NodesSortFromTheLastInTheTreeToTheFirst)
{
    // In tree order the nodes are a, inner, b, c, with b one level deeper than its neighbours.
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "a", 0.0), node ("container.chain", "inner", { mathNode ("add", "b", 0.0) }),
                                                    mathNode ("add", "c", 0.0) }));

    juce::Array<NodeBase::WeakPtr> nodes { rig.network->getNodeWithId ("a"), rig.network->getNodeWithId ("c"), rig.network->getNodeWithId ("b") };
    // A result of 1 places the first argument behind the second: a comes before c in the tree and
    // therefore sorts after it. Swapping the arguments flips the sign, and an empty pointer
    // compares as equal.
    EXPECT_EQ (compareNodesByTreePosition (nodes[0], nodes[1]), 1);
    EXPECT_EQ (compareNodesByTreePosition (nodes[1], nodes[0]), -1);
    EXPECT_EQ (compareNodesByTreePosition (nodes[0], nodes[0]), 0);
    EXPECT_EQ (compareNodesByTreePosition (nodes[0], {}), 0);

    struct Sorter
    {
        // juce::Array::sort wants an object with a compareElements method, so this wraps the free
        // function.
        static int compareElements (const NodeBase::WeakPtr& a, const NodeBase::WeakPtr& b) { return compareNodesByTreePosition (a, b); }
    } sorter;

    nodes.sort (sorter);
    // The input a, c, b ends as c, b, a. The nested b lands between the outer nodes, so depth does
    // not override the position in the tree.
    EXPECT_EQ (nodes[0]->getId(), "c");
    EXPECT_EQ (nodes[1]->getId(), "b");
    EXPECT_EQ (nodes[2]->getId(), "a");
}
