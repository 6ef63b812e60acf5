#pragma once

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/editor/graph/NodeDropTarget.h"
#include "dsp_network/editor/nodes/HelpManager.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scriptnode
{
class DuplicateComponent;

/** The box of a container node: the boxes of its children laid out inside, the signal lines
    through it, insert markers for dragged and new nodes, a lasso, and the knob row of its
    parameters with a container-specific toolbar. */
class ContainerComponent : public NodeComponent,
                           public NodeDropTarget,
                           public juce::DragAndDropContainer,
                           public HelpManager::Listener,
                           public juce::Value::Listener,
                           public mivo::PooledUIUpdater::SimpleTimer,
                           public juce::LassoSource<NodeBase::WeakPtr>
{
public:
    static constexpr int parameterAreaHeight = 86;

    /** Coalesces the changes of the container's own tree into one repaint or rebuild. */
    struct Updater : public juce::ValueTree::Listener,
                     public juce::AsyncUpdater
    {
        Updater (ContainerComponent& parent, juce::ValueTree tree);
        ~Updater() override;

        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
        void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree& p, int, int) override;
        void handleAsyncUpdate() override;

        ContainerComponent& parent;
        juce::ValueTree data;
        int pendingUpdate = 0;
    };

    /** The two buttons of ordinary containers: add a macro parameter, and the drag mode of the macro knobs. */
    class MacroToolbar : public juce::Component,
                         public juce::Button::Listener
    {
    public:
        explicit MacroToolbar (NodeContainer* container);

        void buttonClicked (juce::Button* b) override;
        void resized() override;

        /** Asks for a name until it is new or empty; a cancelled or empty answer adds nothing. */
        void addParameter();

        NodeComponentFactory factory;
        mivo::MivoShapeButton dragButton, addButton;

    private:
        void askForName (const juce::String& message);

        NodeBase::WeakPtr node;
        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroToolbar)
    };

    /** The knob row: the container's toolbar, then one knob per parameter. */
    class ParameterComponent : public juce::Component,
                               public juce::ValueTree::Listener,
                               public juce::AsyncUpdater
    {
    public:
        explicit ParameterComponent (ContainerComponent& parent);
        ~ParameterComponent() override;

        void rebuildSliders();
        void resized() override;
        void paint (juce::Graphics& g) override;
        void handleAsyncUpdate() override { rebuildSliders(); }

        void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree&) override { childrenChanged (p); }
        void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree&, int) override { childrenChanged (p); }
        void valueTreeChildOrderChanged (juce::ValueTree& p, int, int) override { childrenChanged (p); }

        juce::Component* getToolbar() const noexcept { return toolbar.get(); }
        int getNumSliders() const noexcept { return sliders.size(); }
        juce::Component* getSlider (int index) const { return sliders[index]; }

    private:
        void childrenChanged (const juce::ValueTree& parentTree);

        ContainerComponent& parent;
        juce::ValueTree parameterTree;
        std::unique_ptr<juce::Component> toolbar;
        juce::OwnedArray<juce::Component> sliders;
    };

    explicit ContainerComponent (NodeBase* containerNode);
    ~ContainerComponent() override;

    void rebuildChildren();
    void resized() override;

    virtual float getSignalArrowSize() const = 0;
    /** The child index before which a node dropped or created at the point goes. */
    virtual int getInsertIndexAt (juce::Point<int> p) const = 0;
    virtual juce::Rectangle<int> getInsertMarkerBounds (int index) const = 0;

    juce::Colour getHeaderColour() const override;

    // Drop target
    void updateInsertMarker (juce::Point<int> position) override;
    void replaceWithPlaceholder (NodeComponent* child) override;
    void acceptDroppedNode (NodeComponent* dragged, bool copyNode) override;
    void clearInsertMarkers() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void findLassoItemsInArea (juce::Array<NodeBase::WeakPtr>& items, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<NodeBase::WeakPtr>& getLassoSelection() override;

    void valueChanged (juce::Value& v) override;
    void helpChanged (float newWidth, float newHeight) override;
    void repaintHelp() override { repaint(); }
    void timerCallback() override { repaint(); }

    NodeContainer* getContainer() const { return dynamic_cast<NodeContainer*> (node.get()); }
    int getNumChildComponents() const noexcept { return childComponents.size(); }
    NodeComponent* getChildComponent (int index) const { return childComponents[index]; }
    DuplicateComponent* getDuplicateComponent() const noexcept { return duplicateComponent.get(); }
    ParameterComponent& getParameterComponent() noexcept { return *parameterComponent; }
    int getDragInsertIndex() const noexcept { return dragInsertIndex; }
    int getHoverInsertIndex() const noexcept { return hoverInsertIndex; }

    /** The arrow size of a child's (or the container's, for -1) signal at a channel, 0 while the
        network's signal display is off. */
    float getSignalLevel (int childIndex, int channel, bool atOutput) const;
    /** Adds the moving arrows of a signal line to the path (nothing for size 0). */
    static void addSignalArrows (juce::Path& p, juce::Line<float> line, float time, float size);

    /** Connection drags started inside this box draw their cable in the graph. */
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

protected:
    /** The first child's position: below the header, and below the knob row while it shows. */
    juce::Point<int> getStartPosition() const;
    /** The bounds of a child box for its canvas bounds and the centring of serial layouts. */
    void placeChild (NodeComponent* c, juce::Point<int> start, bool centre, int& width, int& commentArea) const;
    /** Comment boxes of the children and the insert markers, common to both layouts. */
    void paintCommentsAndMarkers (juce::Graphics& g, bool serial);
    /** The x of channel c of n, 24 pixels apart and centred. */
    float getChannelX (int c, int numChannels) const;
    int getNumChannels() const;
    void drawPin (juce::Graphics& g, juce::Point<float> centre);
    juce::Colour getSignalColour() const;

    juce::Value verticalValue;
    juce::OwnedArray<NodeComponent> childComponents;
    int dragInsertIndex = -1;
    int hoverInsertIndex = -1;
    std::unique_ptr<DuplicateComponent> duplicateComponent;
    float signalTime = 0.0f;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<ParameterComponent> parameterComponent;
    juce::LassoComponent<NodeBase::WeakPtr> lasso;

private:
    void unregisterHelpListeners();

    juce::SelectedItemSet<NodeBase::WeakPtr> lassoSelection;
    bool registeringHelp = false;
    NodeComponent* placeholder = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ContainerComponent)
};
} // namespace scriptnode
