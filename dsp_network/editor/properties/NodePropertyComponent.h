#pragma once

#include "dsp_network/network/NodeBase.h"
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scriptnode
{
/** The row of one entry of a node's "Properties" list, named after its "ID": an "Enabled"
    toggle for the on / off settings, a combo box of callbacks for "Callback", else a text
    field that commits on return or focus loss and goes back to the stored text on escape. */
class NodePropertyComponent : public juce::PropertyComponent
{
public:
    class Comp : public juce::Component,
                 public juce::ComboBox::Listener,
                 public juce::Value::Listener,
                 public juce::TextEditor::Listener
    {
    public:
        Comp (juce::ValueTree propertyTree, NodeBase* node);
        ~Comp() override;

        void comboBoxChanged (juce::ComboBox* b) override;
        void valueChanged (juce::Value& v) override;
        void textEditorReturnKeyPressed (juce::TextEditor& e) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& e) override;
        void textEditorFocusLost (juce::TextEditor& e) override;
        void resized() override;

        juce::Component* getEditor() const noexcept { return editor.get(); }

        juce::Value value;

    private:
        std::unique_ptr<juce::Component> editor;
        mivo::MvPropertyPanelLookAndFeel laf;
        juce::WeakReference<NodeBase> node;

        JUCE_DECLARE_NON_COPYABLE (Comp)
    };

    NodePropertyComponent (juce::ValueTree propertyTree, NodeBase* node);

    void refresh() override {}

    Comp comp;
};
} // namespace scriptnode
