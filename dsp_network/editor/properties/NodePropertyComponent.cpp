/*
 * Builds the editor for one node property and binds it to the entry's stored value. The
 * constructor picks a toggle, combo box or text field by the property's ID and refers a
 * juce::Value to the tree. User callbacks write through that Value, and valueChanged carries tree
 * changes back into the combo box or text field. The toggle needs neither path, because its own
 * state is bound to the same Value. The node supplies the undo manager and, through the holder of
 * its network, the callback names.
 */
#include "dsp_network/editor/properties/NodePropertyComponent.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/GraphIds.h"
// Up to the scripting layer: the callback names are the inline functions of the owning script.
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
/** The inline functions with one parameter of the script processor that owns the node's network. */
juce::StringArray getCallbackNames (NodeBase* n)
{
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    auto* processor = network != nullptr ? dynamic_cast<mivo::JavascriptProcessor*> (network->getParentHolder()) : nullptr;
    auto* engine = processor != nullptr ? processor->getScriptEngine() : nullptr;
    return engine != nullptr ? engine->listInlineFunctions (1) : juce::StringArray();
}
} // namespace

NodePropertyComponent::NodePropertyComponent (juce::ValueTree propertyTree, NodeBase* node)
    : juce::PropertyComponent (propertyTree[GraphIds::ID].toString(), 25),
      comp (propertyTree, node)
{
    addAndMakeVisible (comp);
}

NodePropertyComponent::Comp::Comp (juce::ValueTree propertyTree, NodeBase* n) : node (n)
{
    // Without a node, edits still reach the tree but record no undo step.
    value.referTo (propertyTree.getPropertyAsValue (GraphIds::Value, n != nullptr ? n->getUndoManager (false) : nullptr, false));

    const auto id = propertyTree[GraphIds::ID].toString();
    // Only the part after the last dot selects the editor, so "filter.Callback" is treated as
    // "Callback". An empty ID is replaced because a juce::Identifier must not be empty.
    const juce::Identifier shortId (id.contains (".") ? id.fromLastOccurrenceOf (".", false, false) : id.isEmpty() ? "ID" : id);

    if (shortId == MIVO_STATIC_ID("FillMode") || shortId == MIVO_STATIC_ID("UseFreqDomain") || shortId == MIVO_STATIC_ID("UseResetValue"))
    {
        auto* b = new juce::TextButton ("Enabled");
        b->setClickingTogglesState (true);
        b->getToggleStateValue().referTo (value);
        b->setLookAndFeel (&laf);
        editor.reset (b);
    }
    else if (shortId == MIVO_STATIC_ID("Callback"))
    {
        // Callbacks come from the inline functions of a script processor; networks of other
        // owners have none to offer.
        auto* cb = new juce::ComboBox();
        // Item ids start at 1, since a combo box reserves 0 for "nothing selected".
        cb->addItemList (getCallbackNames (n), 1);
        cb->addListener (this);
        value.addListener (this);
        editor.reset (cb);
        // Shows the stored name at once, even if the list does not contain it. The editor must
        // already be set, as valueChanged looks it up.
        valueChanged (value);
    }
    else
    {
        auto* te = new juce::TextEditor();
        te->setLookAndFeel (&laf);
        te->addListener (this);
        value.addListener (this);
        te->setText (value.toString(), juce::dontSendNotification);
        editor.reset (te);
    }

    addAndMakeVisible (*editor);
}

NodePropertyComponent::Comp::~Comp()
{
    value.removeListener (this);

    // An edit still in the field is kept, as if it had been committed.
    if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
    {
        te->removeListener (this);

        // The comparison leaves an unedited entry alone, so closing the row does not turn a stored
        // number into text.
        if (te->getText() != value.toString())
            value.setValue (te->getText());
    }

    // laf is declared after editor and would be destroyed first, so the editor lets go of it and
    // is deleted here.
    editor->setLookAndFeel (nullptr);
    editor = nullptr;
}

void NodePropertyComponent::Comp::comboBoxChanged (juce::ComboBox* b)
{
    // Stores the name, since the item id only reflects a position in the current list.
    value.setValue (b->getText());
}

void NodePropertyComponent::Comp::valueChanged (juce::Value&)
{
    // The updates are silent, so a change coming from the tree is not written back as a new edit.
    if (auto* cb = dynamic_cast<juce::ComboBox*> (editor.get()))
        cb->setText (value.toString(), juce::dontSendNotification);
    else if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        te->setText (value.toString(), juce::dontSendNotification);
}

void NodePropertyComponent::Comp::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    value.setValue (e.getText());
}

void NodePropertyComponent::Comp::textEditorFocusLost (juce::TextEditor& e)
{
    value.setValue (e.getText());
}

void NodePropertyComponent::Comp::textEditorEscapeKeyPressed (juce::TextEditor& e)
{
    e.setText (value.toString(), juce::dontSendNotification);
}

void NodePropertyComponent::Comp::resized()
{
    editor->setBounds (getLocalBounds());
}
} // namespace scriptnode
