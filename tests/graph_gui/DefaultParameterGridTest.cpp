/*
 * Checks where DefaultParameterNodeComponent puts its knobs and its optional extra component for a
 * given box size. GridRig hangs a KnobNode under the root of a small network and wraps a component
 * round it; layout() then sizes that component and hands back the slider bounds for comparison. No
 * graph is opened for this. A full knob cell is 100 by 66 pixels, the defaults of r(), so the
 * expectations spell out a size only where a row is cut short.
 */
#include "GraphTestRig.h"

#include "dsp_network/network/NodeParameter.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A node with n parameters "P0", "P1"... */
struct KnobNode : public PlainNode
{
    // The tree d is a handle to shared data, so the Parameters child added here also shows up in
    // the caller's tree. With numParameters at 0 that child is still added, just empty.
    KnobNode (DspNetwork* n, juce::ValueTree d, int numParameters) : PlainNode (n, d)
    {
        juce::ValueTree params (GraphIds::Parameters);
        d.addChild (params, -1, nullptr);

        for (int i = 0; i < numParameters; ++i)
        {
            juce::ValueTree p (GraphIds::Parameter);
            p.setProperty (GraphIds::ID, "P" + juce::String (i), nullptr);
            p.setProperty (GraphIds::MinValue, 0.0, nullptr);
            p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
            p.setProperty (GraphIds::Value, 0.5, nullptr);
            params.addChild (p, -1, nullptr);
            addParameter (new Parameter (this, p));
        }
    }
};

struct GridRig : public NetworkRig
{
    explicit GridRig (int numParameters) : NetworkRig (networkTree ("net", node ("container.chain", "net")))
    {
        auto t = node ("test.knobs", "k");
        network->getRootNode()->getValueTree().getOrCreateChildWithName (GraphIds::Nodes, nullptr).addChild (t, -1, nullptr);
        knobs = new KnobNode (network.get(), t, numParameters);
        network->nodes.add (knobs);
        box = std::make_unique<DefaultParameterNodeComponent> (knobs);
    }

    juce::Array<juce::Rectangle<int>> layout (int width, int height)
    {
        box->setSize (width, height);
        // setSize() calls resized() only when the size really changes, so this call guarantees a
        // layout even if the box already has the requested size.
        box->resized();
        juce::Array<juce::Rectangle<int>> result;

        for (int i = 0; i < box->getNumSliders(); ++i)
            result.add (box->getSlider (i)->getBounds());

        return result;
    }

    KnobNode* knobs = nullptr;
    // Declared in the derived rig, so it is destroyed before the network held by the base class.
    std::unique_ptr<DefaultParameterNodeComponent> box;
};

juce::Rectangle<int> r (int x, int y, int w = 100, int h = 66)
{
    return { x, y, w, h };
}
} // namespace

TEST (DefaultParameterGrid, KnobCellsFollowTheWidthAndTheTwoRowRule)
{
    struct Case
    {
        int numParameters, width, height;
        juce::Array<juce::Rectangle<int>> expected;
        const char* what;
    };

    // The knob area starts at (10, 34): 10 pixels of border and the 24-pixel header.
    const Case cases[] = {
        { 5, 520, 110, { r (10, 34), r (110, 34), r (210, 34), r (310, 34), r (410, 34) }, "one row of five when 66 pixels are left" },
        { 5, 520, 214, { r (10, 34), r (110, 34), r (210, 34), r (310, 34), r (410, 34) }, "one row of five when 150 pixels are left" },
        { 5, 520, 164, { r (110, 34), r (210, 34), r (310, 34), r (160, 100, 100, 54), r (260, 100, 100, 54) },
          "two rows fit: three columns, the second row staggered by half a cell" },
        { 5, 320, 244, { r (10, 34), r (110, 34), r (210, 34), r (60, 100), r (160, 100) }, "three columns from the width, staggered" },
        { 4, 220, 244, { r (10, 34), r (110, 34), r (10, 100), r (110, 100) }, "an even count is not staggered" },
        { 3, 120, 200, { r (10, 34), r (10, 100), r (10, 166, 100, 24) }, "one column: rows take what height is left" },
        { 2, 820, 110, { r (310, 34), r (410, 34) }, "few knobs are centred in a wide box" },
    };

    // Traced for { 5, 520, 164 }: 520 less two borders leaves 500 pixels, 164 - 34 - 10 leaves
    // 120. Three columns centred in 500 start at 10 + 100 = 110, the second row gets 120 - 66 = 54
    // pixels of height, and its two knobs start half a cell further right at 160.
    for (auto& c : cases)
    {
        GridRig rig (c.numParameters);
        ASSERT_EQ (rig.box->getNumSliders(), c.numParameters) << c.what;
        EXPECT_EQ (rig.layout (c.width, c.height), c.expected) << c.what;
    }
}

TEST (DefaultParameterGrid, TheExtraEditorSitsAboveTheKnobsAndANodeWithoutParametersStillPlacesIt)
{
    GridRig none (0);
    auto* editor = new juce::Component();
    editor->setSize (50, 40);
    none.box->setExtraComponent (editor);
    none.layout (320, 200);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 34, 50, 40));
    EXPECT_EQ (none.box->getNumSliders(), 0);

    // The knobs start after the editor and a 10-pixel gap; an editor taller than the room is cut.
    GridRig two (2);
    auto* tall = new juce::Component();
    tall->setSize (200, 40);
    two.box->setExtraComponent (tall);
    EXPECT_EQ (two.layout (220, 250), juce::Array<juce::Rectangle<int>> ({ r (10, 84), r (110, 84) }));
    // 106 pixels left below the editor make two rows: one knob each, centred.
    EXPECT_EQ (two.layout (220, 200), juce::Array<juce::Rectangle<int>> ({ r (60, 84), r (60, 150, 100, 40) }));
    EXPECT_EQ (tall->getBounds(), juce::Rectangle<int> (10, 34, 200, 40));

    // Here 60 - 34 - 10 leaves 16 pixels for the editor. Going back to 200 has to restore 40, so
    // the layout must work from the height the editor was given at first, not from its current,
    // cut one.
    two.layout (220, 60);
    EXPECT_EQ (tall->getHeight(), 16);
    two.layout (220, 200);
    EXPECT_EQ (tall->getHeight(), 40);
}
