/*
 * Checks the rows that a property editor builds for a node and how their editors write back.
 * RowsRig holds one math node whose "Properties" list has a toggle, a callback and a text entry,
 * in that order. The tests build a PropertyEditor, or a single row component, on those trees,
 * operate the child editors, and read the values again through the rig. Some changes arrive by
 * message, so those are awaited by pumping.
 */
#include "GraphTestRig.h"

#include "dsp_network/editor/properties/NodePropertyComponent.h"
#include "dsp_network/editor/properties/PropertyEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
juce::ValueTree nodeProperty (const juce::String& id, const juce::var& value)
{
    juce::ValueTree p (GraphIds::Property);
    p.setProperty (GraphIds::ID, id, nullptr);
    p.setProperty (GraphIds::Value, value, nullptr);
    return p;
}

/** A network with the math node "x", whose "Properties" hold three entries. */
struct RowsRig : public NetworkRig
{
    RowsRig() : NetworkRig (networkTree ("net", node ("container.chain", "net", { withProperties (mathNode ("add", "x", 0.0)) }))) {}

    // Static because it runs while the arguments for the base class are being built, before this
    // object exists.
    static juce::ValueTree withProperties (juce::ValueTree t)
    {
        juce::ValueTree props (GraphIds::Properties);
        // The order fixes the indices used by entry(): 0 is the toggle, 1 the callback, 2 the
        // text.
        props.addChild (nodeProperty ("env.UseResetValue", false), -1, nullptr);
        props.addChild (nodeProperty ("Callback", "onValue"), -1, nullptr);
        props.addChild (nodeProperty ("Label", "hello"), -1, nullptr);
        t.addChild (props, -1, nullptr);
        return t;
    }

    NodeBase* x() { return network->getNodeWithId ("x"); }
    // A ValueTree is a handle to shared data, so setting a property on the returned copy changes
    // the node's own entry.
    juce::ValueTree entry (int i) { return x()->getValueTree().getChildWithName (GraphIds::Properties).getChild (i); }
};

// Gives null when the row uses another kind of editor.
juce::TextEditor* textField (NodePropertyComponent::Comp& c) { return dynamic_cast<juce::TextEditor*> (c.getEditor()); }
} // namespace

TEST (NodePropertyRows, EachEntryGetsTheEditorOfItsKind)
{
    RowsRig rig;
    PropertyEditor editor (rig.x(), false, rig.x()->getValueTree(), { GraphIds::FactoryPath }, true);

    // The tree's own rows ("ID" here, the factory path hidden), then one row per node property.
    auto& panel = editor.panel;
    // With two properties on the tree this makes 2 - 1 + 3 = 4 rows, so first is 1 and the node
    // rows are 1, 2 and 3.
    ASSERT_EQ (panel.getNumRows(), rig.x()->getValueTree().getNumProperties() - 1 + 3);
    const int first = panel.getNumRows() - 3;

    auto* toggle = dynamic_cast<NodePropertyComponent*> (panel.getRow (first));
    auto* callback = dynamic_cast<NodePropertyComponent*> (panel.getRow (first + 1));
    auto* label = dynamic_cast<NodePropertyComponent*> (panel.getRow (first + 2));
    ASSERT_TRUE (toggle != nullptr && callback != nullptr && label != nullptr);

    EXPECT_EQ (toggle->getName(), "env.UseResetValue");
    EXPECT_EQ (toggle->getPreferredHeight(), 25);
    EXPECT_EQ (editor.getHeight(), panel.getTotalContentHeight());

    // A dotted prefix still gives the "Enabled" toggle, which writes the property.
    auto* button = dynamic_cast<juce::TextButton*> (toggle->comp.getEditor());
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Enabled");
    // triggerClick posts the click instead of running it, so the value is read after messages have
    // been pumped.
    button->triggerClick();
    mivo::test::pumpMessages (30);
    EXPECT_TRUE ((bool) rig.entry (0)[GraphIds::Value]);
    // The caption is the same for on and off, so it says nothing about the value.
    EXPECT_EQ (button->getButtonText(), "Enabled");

    // "Callback" on a network that no script processor owns: an empty box showing the value.
    auto* box = dynamic_cast<juce::ComboBox*> (callback->comp.getEditor());
    ASSERT_NE (box, nullptr);
    // There is no script to take functions from, yet the stored name must remain visible and not
    // be lost.
    EXPECT_EQ (box->getNumItems(), 0);
    EXPECT_EQ (box->getText(), "onValue");

    ASSERT_NE (textField (label->comp), nullptr);
    EXPECT_EQ (textField (label->comp)->getText(), "hello");
}

TEST (NodePropertyRows, TheTextFieldCommitsOnReturnAndFocusLossRevertsOnEscapeAndKeepsAnEditOnClose)
{
    RowsRig rig;
    auto comp = std::make_unique<NodePropertyComponent::Comp> (rig.entry (2), rig.x());
    auto* field = textField (*comp);
    ASSERT_NE (field, nullptr);

    // Passing false suppresses the change message, so the new text exists just in the field until
    // a key, a focus change or closing deals with it.
    field->setText ("typed", false);
    field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The text editor tells its listeners of keys a moment later.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return field->getText() == "hello"; }));
    EXPECT_EQ (rig.entry (2)[GraphIds::Value].toString(), "hello");

    field->setText ("world", false);
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return rig.entry (2)[GraphIds::Value].toString() == "world"; }));

    field->setText ("lost", false);
    // Calls the listener method directly, so the test needs neither a window nor real keyboard
    // focus.
    comp->textEditorFocusLost (*field);
    EXPECT_EQ (rig.entry (2)[GraphIds::Value].toString(), "lost");

    // A change from outside shows in the field once delivered.
    rig.entry (2).setProperty (GraphIds::Value, "outside", nullptr);
    // Waiting matters for the next step too: a late delivery could overwrite the text typed there.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return field->getText() == "outside"; }));

    field->setText ("unfinished", false);
    // Destroying the component commits the pending text, so closing the editor in the middle of
    // typing keeps it. The field pointer dangles from here on.
    comp = nullptr;
    EXPECT_EQ (rig.entry (2)[GraphIds::Value].toString(), "unfinished");
}

TEST (NodePropertyRows, TwoColumnsOrNoNodeRowsLeaveThePropertiesAloneAndAMissingListIsCreated)
{
    RowsRig rig;
    const int treeRows = rig.x()->getValueTree().getNumProperties();

    // The two-column flag wins: no node rows appear although the last argument asks for them.
    PropertyEditor twoColumns (rig.x(), true, rig.x()->getValueTree(), {}, true);
    EXPECT_EQ (twoColumns.panel.getNumRows(), treeRows);

    // Here one column is used and the last argument alone turns the node rows off.
    PropertyEditor without (rig.x(), false, rig.x()->getValueTree(), {}, false);
    EXPECT_EQ (without.panel.getNumRows(), treeRows);

    // The root chain has no "Properties" yet: asking for its rows creates the empty list.
    auto* root = rig.network->getRootNode();
    // Drops a list that may already be there, so the check below proves that the editor created
    // one. Removing an invalid child does nothing.
    root->getValueTree().removeChild (root->getValueTree().getChildWithName (GraphIds::Properties), nullptr);
    // The "Empty" tree has no properties and adds no rows, so the row count must equal the number
    // of children in the list.
    PropertyEditor rootEditor (root, false, juce::ValueTree ("Empty"), {}, true);
    EXPECT_TRUE (root->getValueTree().getChildWithName (GraphIds::Properties).isValid());
    EXPECT_EQ (rootEditor.panel.getNumRows(), root->getValueTree().getChildWithName (GraphIds::Properties).getNumChildren());
}
