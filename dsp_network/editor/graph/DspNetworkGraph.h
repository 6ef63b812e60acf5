#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "dsp_network/editor/graph/NodeDropTarget.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/DspNetwork.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scriptnode
{
/** The identifiers of the graph's keyboard commands; the enclosing key-mapping window holds the
    key presses assigned to them. */
namespace GraphKeys
{
inline const juce::Identifier deselectAll = ::mivo::IdentifierTable::get("sn_deselect_all");
inline const juce::Identifier duplicate = ::mivo::IdentifierTable::get("sn_duplicate");
inline const juce::Identifier newNode = ::mivo::IdentifierTable::get("sn_new_node");
inline const juce::Identifier fold = ::mivo::IdentifierTable::get("sn_fold");
inline const juce::Identifier addBookmark = ::mivo::IdentifierTable::get("sn_add_bookmark");
inline const juce::Identifier zoomIn = ::mivo::IdentifierTable::get("sn_zoom_in");
inline const juce::Identifier zoomOut = ::mivo::IdentifierTable::get("sn_zoom_out");
inline const juce::Identifier zoomFit = ::mivo::IdentifierTable::get("sn_zoom_fit");
inline const juce::Identifier zoomReset = ::mivo::IdentifierTable::get("sn_zoom_reset");
inline const juce::Identifier editProperty = ::mivo::IdentifierTable::get("sn_edit_property");
inline const juce::Identifier toggleBypass = ::mivo::IdentifierTable::get("sn_toggle_bypass");
inline const juce::Identifier toggleCables = ::mivo::IdentifierTable::get("sn_toggle_cables");
} // namespace GraphKeys

/** The view of one network: the box of its root container with every node box nested inside,
    the cables over them, and the keyboard commands on the network's selection.

    It keeps nothing of the network's data: it watches the network's tree and rebuilds its boxes
    after structural changes (one rebuild per burst), resizes after display changes and repaints
    after bypass changes. It lives inside a zoomable viewport and runs on the message thread. */
/** 1 for a chain container, 2 for a code node (its type id holds "snex", ends with "expr" or is
    listed as an optional snex node), else 0 (also for null): whether the node can become a
    network of its own. */
int getNetworkWrapCategory (const NodeBase* n);

class DspNetworkGraph : public juce::Component,
                        public juce::AsyncUpdater,
                        public DspNetwork::SelectionListener
{
public:
    /** The commands of the graph, each on the graph's network and selection; true when it acted.
        The editing commands not defined here belong to the graph's editing actions. */
    struct Actions
    {
        static bool deselectAll (DspNetworkGraph& g);
        static bool deleteSelection (DspNetworkGraph& g);
        static bool undo (DspNetworkGraph& g);
        static bool redo (DspNetworkGraph& g);
        static bool foldSelection (DspNetworkGraph& g);
        static bool toggleBypass (DspNetworkGraph& g);
        static bool toggleCableDisplay (DspNetworkGraph& g);
        static bool zoomIn (DspNetworkGraph& g) { return g.zoomBy (true); }
        static bool zoomOut (DspNetworkGraph& g) { return g.zoomBy (false); }

        // ---- editing of the selection (each change goes through the network's undo manager)
        /** Copies of the selected nodes after the last selected one, in the originals' order;
            connections among the selected nodes point at the copies. */
        static bool duplicateSelection (DspNetworkGraph& g);
        /** Puts the first selected node on the clipboard as a node snippet; false without one. */
        static bool copyToClipboard (DspNetworkGraph& g);
        /** One random hue (saturation 0.5, brightness 0.7) for every selected node. */
        static bool setRandomColour (DspNetworkGraph& g);
        /** Flips the layout of the selected serial containers and resets the view's zoom. */
        static bool swapOrientation (DspNetworkGraph& g);
        /** Selects the nodes of the signal path that have a stored error. */
        static bool selectNodesWithError (DspNetworkGraph& g);
        /** Inserts the node snippet on the clipboard into the container at the index (-1: the
            end) and selects it alone; false when the clipboard holds no readable snippet. */
        static bool pasteFromClipboard (DspNetworkGraph& g, NodeBase* container, int index);

        /** Hands the first selected node's box the "Edit Properties" id (5) and answers true; with
            nothing selected opens the network's own properties over the graph and answers false. */
        static bool editNodeProperties (DspNetworkGraph& g);
        /** Opens the node creation popup at the insert position the selection (or the hovered
            marker of a container) gives; nothing opens without either. */
        static bool addNewNode (DspNetworkGraph& g);

        // ---- view
        /** Unfolds the node and its parents, selects it alone and frames it with 310 pixels around. */
        static bool selectAndShowNode (DspNetworkGraph& g, NodeBase* n);
        /** selectAndShowNode on the first selected node; nothing without one. */
        static bool gotoNode (DspNetworkGraph& g);
        /** Unfolds the signal path and fits the root box into the view 400 ms later. */
        static bool zoomToFitAll (DspNetworkGraph& g);
        /** Folds every node that neither holds nor lies in a selected node, then frames the selection. */
        static bool foldUnselectedNodes (DspNetworkGraph& g);
        /** Frames the selected boxes (and macro sliders in edit mode) with a margin of 10. */
        static bool zoomToSelection (DspNetworkGraph& g);
        /** Up and down move a single selection through the tree; false when nothing moved. */
        static bool navigateSelection (DspNetworkGraph& g, const juce::KeyPress& k);
        /** Zooms the enclosing viewport so that the area grown by the margin fills it, centred on
            it, within 0.25 and the viewport's maximum; then the graph takes the focus. */
        static void zoomToArea (DspNetworkGraph& g, juce::Rectangle<int> area, int margin);

        // ---- display aids and frozen networks
        static bool toggleProbeMode (DspNetworkGraph& g);
        /** Opens the knobs of the network's parameters under the bar's "parameters" button: in
            the enclosing tile's root popup, else over the graph's viewport. */
        static bool showParameterPopup (DspNetworkGraph& g);
        static bool toggleSignalDisplay (DspNetworkGraph& g);
        static bool toggleCpuProfiling (DspNetworkGraph& g);
        /** The compiled replacement of the first selected node's network (or of the graph's own
            network without a selection) is running / is loaded. */
        static bool isFrozen (DspNetworkGraph& g);
        static bool canFreeze (DspNetworkGraph& g);
        static bool toggleFreeze (DspNetworkGraph& g);
        static bool hasSelection (DspNetworkGraph& g);

        // ---- bookmarks: named lists of node ids in the network's "Bookmarks" tree
        /** Asks for a name, then stores the selection under it; onDone gets the bookmark's index,
            or -1 when the box was cancelled or left empty. */
        static void addBookmark (DspNetwork& network, std::function<void (int)> onDone = {});
        /** Stores the selected ids under the name (a known name gets the new list); -1 for an empty name. */
        static int storeBookmark (DspNetwork& network, const juce::String& name);
        /** The network's "Bookmarks" tree, created on first use. */
        static juce::ValueTree getBookmarks (DspNetwork& network);
        /** Selects the nodes of the ids that still exist and folds the rest of the graph. */
        static bool showBookmark (DspNetworkGraph& g, const juce::StringArray& ids);

        // ---- wrapping: the menu ids are those of the node menus
        /** The wrap menu for the selection: 8 and 6 (DSP networks), 9 to 18 (containers). */
        static juce::PopupMenu createWrapMenu (DspNetworkGraph& g);
        /** Shows the wrap menu at the mouse and runs the chosen id. */
        static bool showWrapMenu (DspNetworkGraph& g);
        /** Runs a node menu id on the selection: 3 copies, 9 to 18 wrap; false for other ids. */
        static bool performMenuResult (DspNetworkGraph& g, int menuId);
        /** The factory path of the container a wrap id makes, or empty. */
        static juce::String getWrapContainerPath (int menuId);
        /** Moves the selected nodes of the first selected node's container into a new container
            of the path, put where the first of them was; the container ends up selected. */
        static NodeBase* wrapSelection (DspNetworkGraph& g, const juce::String& containerPath);

        /** Points the graph's action hooks at the functions above (done once at start-up). */
        static void installEditingHooks();
    };

    /** Hooks for the commands that the editing actions bring (duplicate, new node, bookmark,
        zoom to fit, fold unselected, property editor, copy, selection navigation): unset ones
        leave the key unconsumed. */
    struct ActionHooks
    {
        std::function<bool (DspNetworkGraph&)> duplicateSelection, addNewNode, addBookmark, zoomToFitAll,
            foldUnselectedNodes, editNodeProperties, copyToClipboard;
        std::function<bool (DspNetworkGraph&, const juce::KeyPress&)> navigateSelection;
    };

    static ActionHooks& getActionHooks();

    /** The fading overlay that darkens the graph while a modulation source is dragged. */
    struct DragOverlay : public juce::Timer
    {
        explicit DragOverlay (DspNetworkGraph& g) : graph (g) {}
        void timerCallback() override;

        DspNetworkGraph& graph;
        bool enabled = false;
        float alpha = 0.0f;
    };

    explicit DspNetworkGraph (DspNetwork* network);
    ~DspNetworkGraph() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void handleAsyncUpdate() override;
    void selectionChanged (const juce::Array<NodeBase::WeakPtr>&) override {}

    /** A new box tree for the network's root node. */
    void rebuildComponents();
    /** The graph takes the root's canvas size plus 20 (extra editors are measured again). */
    void fitSizeToRoot();

    /** Takes a box out of its container for a drag; false when its parent is no container. */
    bool setCurrentlyDraggedComponent (NodeComponent* n);
    void moveDraggedNode (juce::Point<int> positionInGraph, bool copyNode);
    void dropDraggedNode();

    void toggleParameterListSelection();

    /** A cable end of a component, in graph coordinates: centred on its bottom edge for a source,
        66 pixels below its top for a target, moved by its "circleOffsetX" and "circleOffsetY". */
    static juce::Rectangle<float> getPinBounds (juce::Component* c, bool isTarget);
    /** The colour of the nearest node box when it is saturated, else the default. */
    static juce::Colour getNodeColour (juce::Component* c, juce::Colour defaultColour);

    /** The block size of the container that holds both ends of a cable ("1 sample", "32 samples"),
        empty when no node holds both. */
    static juce::String getBlockSizeLabelText (NodeBase* source, NodeBase* target);
    void paintBlockSizeLabel (juce::Graphics& g, juce::Point<float> midpoint, juce::Colour colour, float alpha, NodeBase* source,
                              NodeBase* target);

    /** Appends every showing T below c in depth-first order: a T is taken (and searched) only when
        it and all its ancestors are visible; other components are searched whatever their
        visibility, so a T inside another T is found too. */
    template <typename T>
    static void collectShowingComponents (juce::Component* c, juce::Array<T*>& list)
    {
        for (auto* child : c->getChildren())
        {
            if (auto* t = dynamic_cast<T*> (child))
            {
                if (! isVisibleUpToTop (child))
                    continue;

                list.add (t);
            }

            collectShowingComponents (child, list);
        }
    }

    /** True when c and every parent up to the top-level component have their visible flag set. */
    static bool isVisibleUpToTop (const juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        return true;
    }

    DspNetwork* getNetwork() const noexcept { return network.get(); }
    NodeComponent* getRootComponent() const noexcept { return rootComponent.get(); }
    NodeComponent* getDraggedComponent() const noexcept { return draggedComponent.get(); }
    bool isDroppingCopies() const noexcept { return dropCopies; }
    NodeDropTarget* getDropTarget() const noexcept { return dropTarget.get(); }
    /** How often the box tree was built since construction (the first build counts). */
    int getNumRebuilds() const noexcept { return numRebuilds; }

    /** The box of a node anywhere in the graph, or null. */
    NodeComponent* findComponentForNode (const NodeBase* n) const;

    /** The cable from the component a connection drag started at to the mouse: it repaints the
        graph while the drag runs and forgets its source when the drag ends. */
    struct DragCable : public juce::Timer,
                       public juce::MouseListener
    {
        explicit DragCable (DspNetworkGraph& g) : graph (g) {}
        ~DragCable() override;
        void start (juce::Component* dragSource);
        void stop();
        void timerCallback() override;
        void mouseDrag (const juce::MouseEvent& e) override;

        DspNetworkGraph& graph;
        juce::Component::SafePointer<juce::Component> source;
        /** Where the drag is, from the drag's own events (the system pointer may be elsewhere). */
        juce::Point<float> screenPosition;
    };

    /** Repaints the whole graph on every pooled UI tick while CPU profiling is on. */
    struct PeriodicRepainter : public mivo::PooledUIUpdater::SimpleTimer
    {
        PeriodicRepainter (DspNetworkGraph& g, mivo::PooledUIUpdater* updater) : SimpleTimer (updater, false), graph (g) {}
        ~PeriodicRepainter() override { stop(); }
        void timerCallback() override { graph.repaint(); }

        DspNetworkGraph& graph;
    };

    bool cablesVisible = true;
    bool parameterListSelection = false;
    std::unique_ptr<PeriodicRepainter> periodicRepainter;
    DragOverlay overlay { *this };
    DragCable dragCable { *this };

private:
    bool zoomBy (bool zoomIn);
    bool runHook (const std::function<bool (DspNetworkGraph&)>& f) { return f ? f (*this) : false; }

    juce::ValueTree networkData;
    bool dropCopies = false;
    mivo::valuetree::RecursivePropertyListener bypassListener;
    mivo::valuetree::RecursiveTypedChildListener nodeListener;
    mivo::valuetree::RecursivePropertyListener displayListener;
    mivo::valuetree::RecursiveTypedChildListener parameterListener;
    std::unique_ptr<NodeComponent> rootComponent;
    juce::WeakReference<NodeDropTarget> dropTarget;
    std::unique_ptr<NodeComponent> draggedComponent;
    DspNetwork::Ptr network;
    int numRebuilds = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetworkGraph)
    JUCE_DECLARE_NON_COPYABLE (DspNetworkGraph)
};
} // namespace scriptnode
