#pragma once

#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "toolkit/notifications/ValueTreeListeners.h"

namespace scriptnode::parameter::ui
{
/** "Edit Connections": the connections of every output of a list that has any, one column per
    output side by side. */
class dynamic_list_editor::MultiConnectionEditor : public juce::Component
{
public:
    /** One connection of an output: "NodeId.ParameterId" on a badge in the output's colour, the
        connection's range and options in two columns, and a button that deletes it. */
    class ConnectionEditor : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, juce::ValueTree connection, int outputIndex, int numOutputs);

        /** The badge's colour: hue index / n x 0.6 + 0.2 (all rows of an output share it). */
        static juce::Colour getBadgeColour (int outputIndex, int numOutputs);
        juce::String getTitle() const;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void buttonClicked (juce::Button* b) override;

        int outputIndex, numOutputs;
        juce::WeakReference<NodeBase> node;
        Factory factory;
        juce::ValueTree data;
        PropertyEditor propertyEditor;
        mivo::MivoShapeButton deleteButton;
    };

    /** The rows of one output's "Connections", rebuilt whenever one is added or removed. */
    class OutputEditor : public juce::Component
    {
    public:
        OutputEditor (dynamic_list::MultiOutputSlot& slot, int outputIndex, int numOutputs);

        void rebuildRows (juce::ValueTree, bool);

        int getNumRows() const noexcept { return editors.size(); }
        ConnectionEditor* getRow (int index) const { return editors[index]; }

        mivo::valuetree::ChildListener childListener;
        int outputIndex, numOutputs;
        // The list rebuilds its outputs when their count changes: the rows keep to the slot's
        // tree and node, which outlive a rebuild, and never touch a slot that is gone.
        juce::WeakReference<dynamic_list::MultiOutputSlot> slot;
        juce::ValueTree slotTree;
        juce::WeakReference<NodeBase> node;
        juce::OwnedArray<ConnectionEditor> editors;

    private:
        bool built = false;
    };

    /** One output's editor in a viewport, 416 wide and at most 500 high. */
    class WrappedOutputEditor : public juce::Component
    {
    public:
        explicit WrappedOutputEditor (dynamic_list::MultiOutputSlot& slot);

        void resized() override;

        OutputEditor* getOutputEditor() const { return dynamic_cast<OutputEditor*> (viewport.getViewedComponent()); }

        bool hasConnections = false;
        int outputIndex = -1;
        juce::Viewport viewport;
    };

    explicit MultiConnectionEditor (dynamic_list* list);

    void resized() override;

    int getNumOutputEditors() const noexcept { return outputEditors.size(); }
    WrappedOutputEditor* getOutputEditor (int index) const { return outputEditors[index]; }

private:
    juce::OwnedArray<WrappedOutputEditor> outputEditors;
};
} // namespace scriptnode::parameter::ui
