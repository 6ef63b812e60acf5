/*
 * Checks how tables are drawn, by painting editors into images and by asking the look for its
 * sizes and colours. The first test paints a bare table editor through a look that records each
 * point's square before passing the call on. The second opens a graph window, walks from the
 * node's box through its data block and slot editor down to the table editor, and then changes the
 * node's colour in its value tree. In that test the rig has to settle after opening and after the
 * change before the components are read.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/data/ComplexUiLookAndFeel.h"
#include "dsp_network/editor/data/DataHolderEditor.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"

using namespace scriptnode;
using namespace scriptnode::test;
using Laf = data::ui::pimpl::complex_ui_laf;

namespace
{
/** Keeps the squares the table points are drawn in. */
struct RecordingLaf : public Laf
{
    // Stores the square computed from the same area and edge flag that the base class then draws
    // with, so painting stays unchanged.
    void drawTablePoint (juce::Graphics& g, mivo::TableEditor& e, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged) override
    {
        squares.add (getPointSquare (area, isEdge));
        Laf::drawTablePoint (g, e, area, isEdge, isHover, isDragged);
    }

    juce::Array<juce::Rectangle<float>> squares;
};
} // namespace

TEST (DataEditorLook, TheEndsOfATableAreLargerSquaresThanItsInnerPoints)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    mivo::SampleLookupTable::Ptr table = new mivo::SampleLookupTable();
    table->addTablePoint (0.25f, 0.5f);
    table->addTablePoint (0.5f, 0.2f);
    table->addTablePoint (0.75f, 0.8f);
    // Three points were added, so the other two are the ends the table starts with.
    ASSERT_EQ (table->getNumPoints(), 5);

    mivo::TableEditor editor (nullptr, table.get());
    auto* laf = new RecordingLaf();
    editor.applyEditorLookAndFeel (laf, true);
    editor.setSize (300, 120);
    // The image is thrown away: painting the editor is what triggers the drawTablePoint calls.
    editor.createComponentSnapshot (editor.getLocalBounds());

    ASSERT_EQ (laf->squares.size(), 5);
    juce::Array<float> sizes;

    for (auto& s : laf->squares)
        sizes.add (s.getWidth());

    // Sorting takes the paint order out of the comparison: three inner points of 10 pixels come
    // first, then the two ends of 15.
    sizes.sort();
    EXPECT_EQ (sizes, juce::Array<float> ({ 10.0f, 10.0f, 10.0f, 15.0f, 15.0f }));

    // Squares never outgrow a narrow point.
    EXPECT_EQ (Laf::getPointSquare ({ 0.0f, 0.0f, 8.0f, 20.0f }, true), juce::Rectangle<float> (0.0f, 6.0f, 8.0f, 8.0f));
    // A 10-pixel square centred in 20 x 20 starts at (20 - 10) / 2 = 5. In the narrow case above,
    // the width limits the square to 8, and (20 - 8) / 2 gives y = 6.
    EXPECT_EQ (Laf::getPointSquare ({ 0.0f, 0.0f, 20.0f, 20.0f }, false), juce::Rectangle<float> (5.0f, 5.0f, 10.0f, 10.0f));
}

TEST (DataEditorLook, EditorsTakeTheColourOfTheirNodeOrLightGrey)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::Component loose;
    EXPECT_EQ (Laf::getNodeColour (loose), juce::Colour (0xffdadada));

    GraphRig rig (node ("container.chain", "net", { node ("core.table", "t") }));
    rig.open();
    rig.settle();

    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("t"));
    ASSERT_NE (box, nullptr);
    auto* block = dynamic_cast<OpaqueNodeDataHolder::Editor*> (box->getExtraComponent());
    ASSERT_NE (block, nullptr);
    auto* slotEditor = dynamic_cast<data::ui::pimpl::editorT<data::dynamic::table, mivo::Table, mivo::TableEditor, false>*> (block->getEditor (0));
    ASSERT_NE (slotEditor, nullptr);
    auto* tableEditor = slotEditor->getEditorComponent();
    ASSERT_NE (tableEditor, nullptr);

    // The slot editor gives its data editor the node look.
    EXPECT_NE (dynamic_cast<Laf*> (&tableEditor->getLookAndFeel()), nullptr);
    // The same light grey as for the loose component above, so finding a node without a colour
    // ends in the fallback too.
    EXPECT_EQ (Laf::getNodeColour (*tableEditor), juce::Colour (0xffdadada)); // no colour of its own

    // The colour is stored as a hex string with alpha first.
    rig.network->getNodeWithId ("t")->getValueTree().setProperty (GraphIds::NodeColour, "ff20a040", nullptr);
    rig.settle();
    EXPECT_EQ (Laf::getNodeColour (*tableEditor), juce::Colour (0xff20a040));

    // The panel under the curve is the editors' dark grey.
    auto img = tableEditor->createComponentSnapshot (tableEditor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (img.getPixelAt (tableEditor->getWidth() / 8, tableEditor->getHeight() / 8 - 3), juce::Colour (0xff262626));
}
