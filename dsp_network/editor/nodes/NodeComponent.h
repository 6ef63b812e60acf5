#pragma once

#include "dsp_network/editor/nodes/NodeComponentFactory.h"
#include "dsp_network/network/DspNetwork.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "toolkit/notifications/ValueTreeListeners.h"
#include "ui/widgets/MivoShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
class ZoomableViewport;
}

namespace scriptnode
{
class DspNetworkGraph;

/** The box of one node in the graph: a header with the bypass, parameter, freeze and delete
    buttons over what the node type shows. It reads and writes only the node's value tree, so
    undo and other editors follow from the tree. */
class NodeComponent : public juce::Component,
                      public DspNetwork::SelectionListener,
                      public mivo::ComponentWithDocumentation
{
public:
    static constexpr int headerHeight = 24;

    /** The title bar: bypass, parameter, freeze and delete buttons, the title and the node drag. */
    class Header : public juce::Component,
                   public juce::Button::Listener,
                   public juce::DragAndDropTarget
    {
    public:
        explicit Header (NodeComponent& parent);
        ~Header() override;

        /** The icon of the power button: the container id for containers that have one. */
        static juce::String getPowerButtonId (const juce::String& factoryPath, bool forOffShape);
        juce::String getPowerButtonId (bool forOffShape) const;

        void buttonClicked (juce::Button* b) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

        juce::uint32 getColour() const noexcept { return colour; }
        bool isDragging() const noexcept { return dragging; }

        NodeComponent& parent;
        NodeComponentFactory factory;

        mivo::MivoShapeButton powerButton, deleteButton, parameterButton, freezeButton;

    private:
        void updateBypassSource();

        juce::uint32 colour = 0;
        mivo::valuetree::RecursiveTypedChildListener childListener;
        mivo::valuetree::PropertyListener bypassListener, colourListener;
        bool dragging = false;
        juce::ComponentDragger dragger;
        bool isHoveringOverBypass = false;

        JUCE_DECLARE_NON_COPYABLE (Header)
    };

    class EmbeddedNetworkBar;

    explicit NodeComponent (NodeBase* node);
    ~NodeComponent() override;

    /** The bar of a node that runs an embedded network, else null. */
    EmbeddedNetworkBar* getEmbeddedNetworkBar() const noexcept { return embeddedNetworkBar.get(); }

    /** The box's context menu: snippet export, properties, wrap and surround entries. */
    virtual void fillContextMenu (juce::PopupMenu& m);
    /** Every node menu ends here; performs the id on the node (see NodeMenuActions). */
    virtual void handlePopupMenuResult (int id);
    /** The menu of the node menu bar's button kind: 0 export, 1 wrap, 2 surround. */
    static juce::PopupMenu createNodeMenu (int kind);
    /** Shows the kind's menu at the button (or the box); a choice closes the viewport's popup
        and goes to the box's result hook, a dismissed menu changes nothing. */
    static void showNodeMenu (NodeComponent* box, int kind, mivo::ZoomableViewport* viewport,
                              juce::Component::SafePointer<juce::Button> button);
    virtual juce::Colour getHeaderColour() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void selectionChanged (const juce::Array<NodeBase::WeakPtr>& selection) override;
    mivo::MarkdownLinkRecord getDocumentationLink() const override;
    /** "scriptnode/list/" and the factory path as folders ("core.gain" -> "scriptnode/list/core/gain/"). */
    static juce::String getLink (const juce::String& factoryPath);

    NodeBase* getNode() const noexcept { return node.get(); }
    DspNetwork* getNetwork() const { return node != nullptr ? node->getRootNetwork() : nullptr; }
    DspNetworkGraph* findGraph() const;

    bool isSelected() const;
    bool isRoot() const;
    bool isFolded() const { return (bool) dataReference[GraphIds::Folded]; }
    /** True while this box is dragged with Alt held (the drop copies the node). */
    bool isBeingCopied() const;

protected:
    bool wasSelected = false;
    juce::ValueTree dataReference;
    NodeBase::Ptr node;
    std::unique_ptr<EmbeddedNetworkBar> embeddedNetworkBar;

public:
    Header header;

protected:
    mivo::valuetree::PropertyListener propertyListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeComponent)
    JUCE_DECLARE_NON_COPYABLE (NodeComponent)
};
} // namespace scriptnode
