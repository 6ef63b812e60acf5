/*
 * Checks the editor that offers a display buffer's properties as combo boxes, using a network with
 * a single analyser node. A choice travels from the combo box into the slot's tree, through the
 * undo manager if one is given, and from there to the ring buffer, which the tests read after
 * pumping messages. The remaining tests cover the values offered for each property and the way the
 * items share the editor's width.
 */
#include "GraphTestRig.h"

#include "dsp_network/data/DataSlots.h"
#include "dsp_network/editor/data/RingBufferPropertyEditor.h"
#include "dsp_network/network/InterpretedNode.h"

using namespace scriptnode;
using namespace scriptnode::test;
using data::ui::pimpl::RingBufferPropertyEditor;

namespace
{
// Holds a network whose only child node "a" has the given path, and looks up one of that node's
// data slots. The slot stays null if the node is missing, is no InterpretedNode or has no data
// holder, so each test asserts it before use.
struct RingRig : public NetworkRig
{
    explicit RingRig (const juce::String& path) : NetworkRig (networkTree ("net", node ("container.chain", "net", { node (path, "a") })))
    {
        // The tests hand this network's undo manager to the editor and later call undo() on it.
        network->setEnableUndoManager (true);
        prepare();
        auto* n = dynamic_cast<InterpretedNode*> (network->getNodeWithId ("a"));
        slot = n != nullptr && n->getDataHolder() != nullptr ? n->getDataHolder()->getSlot (4, 0) : nullptr;
    }

    data::pimpl::dynamic_base* slot = nullptr;
};

juce::StringArray itemTexts (juce::ComboBox& c)
{
    juce::StringArray texts;

    for (int i = 0; i < c.getNumItems(); ++i)
        texts.add (c.getItemText (i));

    return texts;
}
} // namespace

TEST (RingBufferPropertyEditor, OffersTheValuesTheBufferAccepts)
{
    struct Case
    {
        const char* path;
        const char* id;
        juce::StringArray values;
    };

    // Each row gives a node path, a property and the expected values in their order. The buffer
    // lengths double from entry to entry, with a higher start and a lower end for the FFT. An
    // empty list means the property has no fixed set of values.
    const Case cases[] = {
        { "analyse.oscilloscope", "BufferLength", { "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536" } },
        { "analyse.oscilloscope", "NumChannels", { "1", "2" } },
        { "analyse.fft", "BufferLength", { "1024", "2048", "4096", "8192", "16384", "32768" } },
        { "analyse.fft", "NumChannels", { "1" } },
        { "analyse.fft", "UsePeakDecay", { "true", "false" } },
        { "analyse.fft", "DecibelRange", {} },
    };

    for (auto& c : cases)
    {
        RingRig rig (c.path);
        ASSERT_NE (rig.slot, nullptr) << c.path;
        auto* rb = rig.slot->getDisplayBuffer (0);
        ASSERT_NE (rb, nullptr) << c.path;
        EXPECT_EQ (RingBufferPropertyEditor::getValuesFor (*rb, c.id), c.values) << c.path << " " << c.id;
    }

    // Window types by their names.
    RingRig fft ("analyse.fft");
    const auto windows = RingBufferPropertyEditor::getValuesFor (*fft.slot->getDisplayBuffer (0), "WindowType");
    EXPECT_GT (windows.size(), 1);
    // The current window type must be among the names offered, otherwise a combo box could not
    // show the buffer's state.
    EXPECT_TRUE (windows.contains (fft.slot->getDisplayBuffer (0)->getProperty ("WindowType").toString()));
}

TEST (RingBufferPropertyEditor, AChoiceIsStoredInTheSlotWithUndoAndResizesTheBuffer)
{
    RingRig rig ("analyse.oscilloscope");
    ASSERT_NE (rig.slot, nullptr);
    auto* rb = rig.slot->getDisplayBuffer (0);
    RingBufferPropertyEditor editor (rig.slot, rig.network->getUndoManager (true));

    ASSERT_EQ (editor.getNumItems(), 2);
    auto* length = editor.getItem (0);
    EXPECT_EQ (length->id, juce::Identifier ("BufferLength"));
    EXPECT_EQ (editor.getItem (1)->id, juce::Identifier ("NumChannels"));
    EXPECT_EQ (length->combo.getText(), rb->getProperty ("BufferLength").toString());
    EXPECT_EQ (itemTexts (editor.getItem (1)->combo), juce::StringArray ({ "1", "2" }));

    // A new transaction separates the choice from earlier edits, so the undo() below takes back
    // just this step.
    rig.network->getUndoManager (true)->beginNewTransaction();
    // The synchronous notification runs the combo box's listeners inside this call, so the slot's
    // tree can be checked at once. The buffer's new size is checked after messages have been
    // pumped.
    length->combo.setText ("2048", juce::sendNotificationSync);
    EXPECT_EQ (rig.slot->getSlotTree()["BufferLength"].toString(), "2048");
    mivo::test::pumpMessages (50);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 2048);

    rig.network->getUndoManager (true)->undo();
    // This relies on the buffer starting with a length other than 2048.
    EXPECT_NE (rig.slot->getSlotTree()["BufferLength"].toString(), "2048");
}

TEST (RingBufferPropertyEditor, ItemsLayOutFromTheLeftWithinTheWidth)
{
    RingRig rig ("analyse.oscilloscope");
    ASSERT_NE (rig.slot, nullptr);
    RingBufferPropertyEditor editor (rig.slot, nullptr);
    ASSERT_EQ (editor.getNumItems(), 2);

    auto* first = editor.getItem (0);
    auto* second = editor.getItem (1);
    // The widths the items have before the editor gets a size are the ones the layout has to keep.
    const int w0 = first->getWidth(), w1 = second->getWidth();

    // The 50 spare pixels stay empty on the right: items keep their width and do not stretch.
    editor.setSize (w0 + w1 + 50, 24);
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, w0, 24));
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (w0, 0, w1, 24));

    // The label takes its text width plus 10; the combo box the rest, inset by 1.
    const int label = first->font.getStringWidth ("BufferLength") + 10;
    EXPECT_EQ (first->getLabelWidth(), label);
    // The inset applies on both sides, so the width loses 2 beside the label and the height goes
    // from 24 to 22.
    EXPECT_EQ (first->combo.getBounds(), juce::Rectangle<int> (label + 1, 1, w0 - label - 2, 22));

    // A narrow editor cuts the last item down to what remains.
    editor.setSize (w0 + 20, 24);
    // After the first item 20 pixels remain. The label takes all of them, and the combo box, which
    // would come out at 20 - 20 - 2 = -2, ends at width 0.
    EXPECT_EQ (second->getWidth(), 20);
    EXPECT_EQ (second->getLabelWidth(), 20);
    EXPECT_EQ (second->combo.getWidth(), 0);
}

TEST (RingBufferPropertyEditor, NamedAndSwitchValuesReachTheAnalyser)
{
    RingRig rig ("analyse.fft");
    ASSERT_NE (rig.slot, nullptr);
    auto* rb = rig.slot->getDisplayBuffer (0);
    RingBufferPropertyEditor editor (rig.slot, rig.network->getUndoManager (true));

    // Finds an item by its property, as the index depends on which properties get a combo box.
    // Returns null if there is none.
    auto itemFor = [&] (const char* id) -> RingBufferPropertyEditor::Item*
    {
        for (int i = 0; i < editor.getNumItems(); ++i)
            if (editor.getItem (i)->id == juce::Identifier (id))
                return editor.getItem (i);

        return nullptr;
    };

    // Ranges, gammas and decay times have no fixed set and get no combo box.
    EXPECT_EQ (itemFor ("DecibelRange"), nullptr);
    ASSERT_NE (itemFor ("WindowType"), nullptr);
    ASSERT_NE (itemFor ("UsePeakDecay"), nullptr);

    auto& windows = itemFor ("WindowType")->combo;
    // Takes the second entry if the first is the current type, otherwise the first. Choosing the
    // current type again would prove nothing.
    const auto other = windows.getItemText (windows.getItemText (0) == rb->getProperty ("WindowType").toString() ? 1 : 0);
    windows.setText (other, juce::sendNotificationSync);
    mivo::test::pumpMessages (50);
    EXPECT_EQ (rb->getProperty ("WindowType").toString(), other);

    const bool decay = (bool) rb->getProperty ("UsePeakDecay");
    itemFor ("UsePeakDecay")->combo.setText (decay ? "false" : "true", juce::sendNotificationSync);
    mivo::test::pumpMessages (50);
    // The cast reads the text "true" as true and "false" as false, so the comparison works for a
    // property held as text or as a bool.
    EXPECT_EQ ((bool) rb->getProperty ("UsePeakDecay"), ! decay);
}
