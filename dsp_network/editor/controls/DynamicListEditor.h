#pragma once

#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/nodes/MultiOutputDragSource.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

#include <functional>

namespace scriptnode::parameter::ui
{
/** The icons of the output-list editor: "add", "delete", "drag" and "edit". */
class Factory : public mivo::PathFactory
{
public:
    juce::String getId() const override { return "OutputListIcons"; }
    juce::Path createPath (const juce::String& id) const override;
    juce::StringArray getIdList() const override { return { "add", "delete", "drag", "edit" }; }
};

/** The outputs of a node's output list as a row of drag handles, with buttons that add and
    remove outputs. It follows the list by polling its output count. */
class dynamic_list_editor : public ScriptnodeExtraComponent<dynamic_list>,
                            public juce::Button::Listener
{
public:
    using LabelFunction = std::function<juce::String (int)>;

    /** The most outputs the "add" button goes to. */
    static constexpr int maxOutputs = 8;

    /** A handle for one output: a drag from it connects that output, not the whole node. */
    class DragComponent : public ModulationSourceBaseComponent,
                          public MultiOutputDragSource
    {
    public:
        DragComponent (int outputIndex, mivo::PooledUIUpdater* updater);

        void setTextFunction (LabelFunction f) { labelFunction = std::move (f); }
        int getOutputIndex() const override { return index; }
        NodeBase* getNode() const override;
        int countOutputs() const override { return numOutputs; }
        bool isConnectedToParameter (Parameter* p) const override;
        juce::String getHandleText() const override;
        juce::var createDragDescriptionFor (ModulationSourceNode& source) const override;

        /** The colour of output index among n outputs (hues from 0.2 to 0.8). */
        static juce::Colour getOutputColour (int index, int numOutputs);
        /** The colour the handle paints in now: its output's, more opaque under the mouse. */
        juce::Colour getCurrentColour() const;

        void setNumOutputs (int n) { numOutputs = n; }

        /** Shows the handles of a list of two fixed outputs in the owner, labelled first and second. */
        static void addPair (juce::Component& owner, DragComponent& first, DragComponent& second, const juce::String& firstLabel,
                             const juce::String& secondLabel);
        void paint (juce::Graphics& g) override;

        /** A right click opens the connections of this output (inside an output-list editor). */
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        int index;
        int numOutputs = 0;
        LabelFunction labelFunction;
    };

    /** The connection views of the list's outputs (the "edit" button's popup). */
    class MultiConnectionEditor;

    dynamic_list_editor (dynamic_list* list, mivo::PooledUIUpdater* updater);
    ~dynamic_list_editor() override;

    void buttonClicked (juce::Button* b) override;
    /** Opens "Edit Connections" over the graph (nothing when no output has a connection). */
    void showConnectionEditor();
    void resized() override;
    void timerCallback() override;

    int getNumDragComponents() const { return dragComponents.size(); }
    DragComponent* getDragComponent (int index) const { return dragComponents[index]; }

    juce::Array<LabelFunction> textFunctions;

private:
    void setNumOutputs (int n);

    Factory factory;
    mivo::PooledUIUpdater* updater = nullptr;

public:
    mivo::MivoShapeButton addButton, removeButton, editButton;

private:
    juce::OwnedArray<DragComponent> dragComponents;
};
} // namespace scriptnode::parameter::ui
