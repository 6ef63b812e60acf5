#pragma once

#include "controller/ControlledObject.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/NodeErrors.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <unordered_set>
#include <memory>
#include <vector>

namespace mivo
{
class MivoEventBuffer;
}

namespace scriptnode
{
class NodeFactory;

/** One graph of DSP nodes, built from and kept in step with its "Network" value tree.

    The tree is the single source of truth: nodes are created from it by factory path, the
    signal path is the part below the root node, and renames are tree edits that the network
    follows with listeners (references to the renamed id are rewritten). The network owns every
    node object it created. Its owner (a Holder) prepares, processes and resets it; processing
    only tries the read side of the holder's lock and skips a block while another thread writes.
*/
class DspNetwork : public juce::ReferenceCountedObject,
                   public mivo::ControlledObject,
                   public mivo::AssignableObject,
                   public NodeBase::Holder,
                   private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspNetwork>;

    /** The owner of networks: its lock guards the networks' structure against the audio thread. */
    class Holder
    {
    public:
        Holder() = default;
        /** The controller that the networks made by getOrCreate and restoreNetworks belong to. */
        explicit Holder (mivo::MainController* mc) : holderController (mc) {}
        virtual ~Holder();

        virtual bool isPolyphonic() const { return false; }

        /** Writers: prepare (once initialised), reset, switching the compiled replacement and
            changes of a container's children. Readers: processing, try-only. */
        mivo::ReadWriteSpinLock networkLock;

        /** The voice handler of the outermost live network above n. */
        static snex::Types::PolyHandler* getPolyHandler (DspNetwork* n);

        /** The held network with that id (made active), else a new one with a "container.chain"
            root of the same id. */
        DspNetwork* getOrCreate (const juce::String& id);
        juce::StringArray getIdList() const;
        void setActiveNetwork (DspNetwork* n);
        DspNetwork* getActiveNetwork() const;
        int getNumNetworks() const { return networks.size(); }
        DspNetwork* getNetwork (int index) const { return networks[index].get(); }
        void clearAllNetworks();

        /** Rebuilds the networks from the state's "Networks" (a child with only an "ID" names a
            network stored with the product); a state without it leaves the networks alone. */
        void restoreNetworks (const juce::ValueTree& state);
        /** Adds "Networks" with a copy of every network tree (nothing when there is none). */
        void saveNetworks (juce::ValueTree& state) const;

        /** A network for a node that embeds a compiled network's graph; shares the outer voice handler. */
        DspNetwork* addEmbeddedNetwork (DspNetwork* parent, const juce::ValueTree& networkTree,
                                        snex::ExternalDataHolder* data);
        int getNumEmbeddedNetworks() const { return embeddedNetworks.size(); }

        /** Polyphonic holders pass the resetter on to their active network. */
        void setVoiceKiller (snex::Types::VoiceResetter* r);

        /** The active network's parameter handler when it forwards its controls, else the given one. */
        mivo::ScriptParameterHandler* getCurrentNetworkParameterHandler (mivo::ScriptParameterHandler* contentHandler) const;

        /** The tree of a network stored with the product under the id; empty when there is none. */
        virtual juce::ValueTree getStoredNetworkTree (const juce::String& id) const;

        /** The external data objects of the module that hosts the networks (null when it has none). */
        virtual snex::ExternalDataHolder* getNetworkDataHolder() { return nullptr; }

        mivo::MainController* getHolderController() const noexcept { return holderController; }
        void setHolderController (mivo::MainController* mc) noexcept { holderController = mc; }
        /** The network a debugger follows, or null. */
        DspNetwork* getDebuggedNetwork() const noexcept { return debuggedNetwork.get(); }

    protected:
        mivo::MainController* holderController = nullptr;
        juce::ReferenceCountedArray<DspNetwork> embeddedNetworks;
        juce::WeakReference<snex::Types::VoiceResetter> voiceKiller;
        juce::WeakReference<DspNetwork> debuggedNetwork;
        juce::WeakReference<DspNetwork> activeNetwork;
        juce::ReferenceCountedArray<DspNetwork> networks;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    /** The compiled form of a network: runs in place of the node graph while enabled. */
    class ProjectNodeHolder : public mivo::ScriptParameterHandler
    {
    public:
        static constexpr int numCachedParameters = 16;

        explicit ProjectNodeHolder (DspNetwork& n) : network (n) {}

        /** Lets init turn the opaque node into the compiled network; true makes it loaded. */
        bool init (const std::function<bool (OpaqueNode&)>& initialiser);
        bool isLoaded() const noexcept { return loaded; }
        bool isEnabled() const noexcept { return enabled.load(); }

        /** Prepares first, then flips the flag and resets under the holder's write lock. */
        void setEnabled (bool shouldBeEnabled);
        void prepare (PrepareSpecs ps);

        juce::Identifier getParameterId (int index) const override;
        int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
        int getNumParameters() const override { return opaqueNode.getParameterList().size(); }
        void setParameter (int index, float value) override;
        /** The cached value for indexes below 16, 0 for all others. */
        float getParameter (int index) const override;
        /** True for the indexes whose value the cache keeps. */
        static bool isCached (int index) noexcept { return index >= 0 && index < numCachedParameters; }

        OpaqueNode& getOpaqueNode() noexcept { return opaqueNode; }

    private:
        DspNetwork& network;
        std::array<float, numCachedParameters> cache {};
        OpaqueNode opaqueNode;
        bool loaded = false;
        std::atomic<bool> enabled { false };
    };

    /** The parameters of the root node, offered to a script processor as its own. */
    class NetworkParameterHandler : public mivo::ScriptParameterHandler
    {
    public:
        juce::Identifier getParameterId (int index) const override;
        int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
        int getNumParameters() const override;
        /** Straight to the parameter's target for all voices, past the tree and the undo manager. */
        void setParameter (int index, float value) override;
        float getParameter (int index) const override;

        juce::WeakReference<NodeBase> root;
    };

    /** Redirects node creation into another holder for one scope (paste previews, embedding). */
    struct ScopedNodeHolder
    {
        ScopedNodeHolder (DspNetwork* n, NodeBase::Holder* h);
        ~ScopedNodeHolder();

        DspNetwork* network;
        juce::WeakReference<NodeBase::Holder> previous;
    };

    /** The most nested nodes a tree may have; deeper children are reported as not creatable. */
    static constexpr int maxTreeDepth = 64;
    /** The most channels a network processes. */
    static constexpr int maxChannels = 16;
    /** Room for the channel limit doubled by a sidechain, as the containers size their channel views. */
    static constexpr int maxProcessChannels = maxChannels * 2;

    DspNetwork (mivo::MainController* mc, Holder* holder, juce::ValueTree networkTree, bool polyphonic);
    ~DspNetwork() override;

    juce::String getId() const { return data[GraphIds::ID].toString(); }
    juce::ValueTree getValueTree() const { return data; }
    bool isPolyphonic() const noexcept { return polyphonic; }
    bool hasTail() const { return data.getProperty (GraphIds::HasTail, true); }
    bool isSuspendedOnSilence() const { return data.getProperty (GraphIds::SuspendOnSilence, false); }
    NodeBase* getRootNode() const { return root.get(); }

    // ---- creation
    NodeBase* createFromValueTree (bool createPolyIfAvailable, juce::ValueTree d, bool forceCreate);
    /** The node with the id, or a new node of the path with that id (or a derived one). */
    NodeBase* create (const juce::String& path, const juce::String& id);

    // ---- value forms for scripts: failures show only in the kind of var that comes back
    /** The node as a var; a null object var (an object var without object) for null. */
    static juce::var toVar (NodeBase* n);
    /** create, then the node is appended to the parent's children (parent: node or id). */
    juce::var createAndAdd (const juce::String& path, const juce::String& id, const juce::var& parent);
    /** Builds {"FactoryPath", "ID", "Nodes": [...]} below parent: the top node, a void var when
        it or a child failed (nodes made so far stay), false when json is not an object. */
    juce::var createFromJSON (const juce::var& json, const juce::var& parent);
    /** The node itself, the root for the network id, the node with that id, else a void var. */
    juce::var getNodeFromVar (const juce::var& v) const;

    // ---- index access for scripts: net[i] and net["id"]; writing has no effect
    void assign (int, juce::var) override {}
    juce::var getAssignedValue (int index) const override;
    int getCachedIndex (const juce::var& indexExpression) const override;

    // ---- lookup
    NodeBase* getNodeWithId (const juce::String& id) const;
    NodeBase* getNodeForValueTree (const juce::ValueTree& v);
    bool isInSignalPath (NodeBase* n) const;
    NodeBase::Holder* getCurrentHolder() const;
    /** Nodes with the factory path in the signal path; all of them with includeUnused. */
    juce::Array<NodeBase::WeakPtr> getListOfNodesWithPath (const juce::String& path, bool includeUnused) const;
    /** Nodes whose tree has no parent. */
    juce::Array<NodeBase::WeakPtr> getListOfUnconnectedNodes() const;
    juce::StringArray getListOfUnusedNodeIds() const;
    juce::StringArray getListOfUsedNodeIds() const;
    /** "<namespace>.<id>" of every single-voice entry of every factory, in factory and list order. */
    juce::StringArray listFactoryPaths() const;
    juce::StringArray getFactoryIds() const;
    /** The factory of the namespace, or null. */
    NodeFactory* getFactory (const juce::Identifier& ns) const;

    // ---- ids
    juce::String getNonExistentId (const juce::String& id, juce::StringArray& usedIds) const;
    /** Rewrites every reference to oldId below d: connection targets, and the slot list of the
        local send nodes, element by element. */
    static void changeNodeId (juce::ValueTree d, const juce::String& oldId, const juce::String& newId, juce::UndoManager* um);
    /** changeNodeId for several renames in one walk of the tree (each reference is renamed once). */
    static void changeNodeIds (juce::ValueTree d, const juce::Array<std::pair<juce::String, juce::String>>& changes, juce::UndoManager* um);

    /** While one exists, adding and removing nodes leaves the node list's order alone; the last
        one to go sorts it once if anything changed. Batch edits use it to sort once, not per node. */
    struct ScopedSortDeferral
    {
        explicit ScopedSortDeferral (DspNetwork& n);
        ~ScopedSortDeferral();

    private:
        juce::WeakReference<DspNetwork> network;
        JUCE_DECLARE_NON_COPYABLE (ScopedSortDeferral)
    };
    juce::ValueTree cloneValueTreeWithNewIds (const juce::ValueTree& treeToClone,
                                              juce::Array<std::pair<juce::String, juce::String>>& changes,
                                              bool changeIds);
    /** Copies of several trees whose new ids are unique across all of them (cloning them one by
        one could give two copies the same free id). */
    juce::Array<juce::ValueTree> cloneValueTreesWithNewIds (const juce::Array<juce::ValueTree>& treesToClone,
                                                            juce::Array<std::pair<juce::String, juce::String>>& changes,
                                                            bool changeIds);
    bool deleteIfUnused (const juce::String& id);
    void clear (bool removeNodesFromSignalChain, bool removeUnusedNodes);

    /** The text of the last node that no factory could create (also shown on the message thread). */
    juce::String getLastCreationError() const { return lastCreationError; }

    // ---- processing
    void prepareToPlay (double sampleRate, double blockSize);
    /** Counts above 16 are refused: the network stays as it was and reports false. */
    bool setNumChannels (int numChannels);
    void process (ProcessDataDyn& data);
    void process (juce::AudioBuffer<float>& buffer, mivo::MivoEvent* events = nullptr, int numEvents = 0);
    void reset();
    /** The reset without the lock, on the thread that processes: a polyphonic network resets the
        voice its handler addresses. */
    void resetVoiceState();
    void handleMivoEvent (mivo::MivoEvent& e);
    /** The compiled replacement's modulation while it runs, else a pending value once. */
    bool handleModulation (double& value);
    /** Stores a modulation value that the next handleModulation hands out (a tempo-synced
        control in an embedded network writes here). */
    void setPendingModulationValue (float v) noexcept
    {
        pendingModulationValue.store (v);
        pendingModulationFlag.store (1);
    }
    void runPostInitFunctions();
    void addPostInitFunction (std::function<bool()> f) { postInitFunctions.push_back (std::move (f)); }
    void setUseFrozenNode (bool shouldUseCompiledNode);

    bool isInitialised() const noexcept { return initialised.load(); }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    const PrepareSpecs& getCurrentSpecs() const noexcept { return currentSpecs; }
    snex::Types::PolyHandler& getPolyHandler() noexcept { return polyHandler; }

    mivo::ReadWriteSpinLock& getNetworkLock() noexcept { return parentHolder != nullptr ? parentHolder->networkLock : ownLock; }
    /** The lock of an initialised network; before the first prepare nothing processes. */
    bool shouldLockForStructureChange() const noexcept { return isInitialised(); }

    NodeErrorHandler& getExceptionHandler() noexcept { return errorHandler; }
    ProjectNodeHolder& getProjectNodeHolder() noexcept { return projectNodeHolder; }

    /** The compiled replacement while it runs, else the root node's parameters. */
    mivo::ScriptParameterHandler* getCurrentParameterHandler();
    /** The root node's parameters, whichever side runs. */
    mivo::ScriptParameterHandler& getNetworkParameterHandler() noexcept { return networkParameterHandler; }

    /** Marks the buffer as holding signal and processes it with the buffer's events. */
    void processWithEvents (juce::AudioBuffer<float>& buffer, mivo::MivoEventBuffer& events);

    /** Polyphonic networks hand the resetter to the outermost network's voice handler. */
    void setVoiceResetter (snex::Types::VoiceResetter* resetter);

    juce::UndoManager* getUndoManager (bool returnIfPending = false);
    void setUseUndoManager (bool shouldUse) { undoEnabled = shouldUse; }
    bool isUndoEnabled() const noexcept { return undoEnabled; }
    /** Switches undo on or off; while on, edits are grouped into one transaction per 1500 ms. */
    void setEnableUndoManager (bool shouldBeEnabled);
    /** Undoes the last transaction while undo is on; false when off or nothing was undone. */
    bool undo();
    bool redo();
    static constexpr int undoTransactionIntervalMs = 1500;

    // ---- selection of the graph editor (message thread)
    /** Told of the selected nodes, on the message thread, after the selection changed. */
    struct SelectionListener
    {
        virtual ~SelectionListener() = default;
        virtual void selectionChanged (const juce::Array<NodeBase::WeakPtr>& selection) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SelectionListener)
    };

    /** Modifier flags of addToSelection. */
    enum SelectionModifier
    {
        ShiftModifier = 1,
        CtrlModifier = 2,
        AltModifier = 4
    };

    /** A click on a node: alone it selects the node (clicking the only selected node again clears
        the selection); Shift adds it, Ctrl toggles it; with any modifier nothing happens when a
        node above it is selected. */
    void addToSelection (NodeBase* node, int modifierFlags);
    void deselect (NodeBase* node);
    void deselectAll();
    bool isSelected (const NodeBase* node) const;
    /** The selected nodes, the first selected first (deleted nodes read null). */
    const juce::Array<NodeBase::WeakPtr>& getSelection() const noexcept { return selection; }
    /** Adds the listener once; the network keeps a weak reference. */
    void addSelectionListener (SelectionListener* l);
    void removeSelectionListener (SelectionListener* l);

    /** The network's Faust source files and the nodes that compile them. */
    class FaustManager;
    FaustManager& getFaustManager() noexcept { return *faustManager; }

    /** While set, the clone toolbar is adding or removing clones. */
    bool cloneEditInProgress = false;
    /** The graph draws signal levels and moving arrows while set. */
    bool signalDisplayEnabled = false;

    std::atomic<bool> enableProfiling { false };

    /** While set (the default) the owning processor's controls are served by this network. */
    void setForwardControlsToParameters (bool shouldForward) noexcept { forwardControls = shouldForward; }
    bool isForwardingControlsToParameters() const noexcept { return forwardControls; }

    /** The data objects node slots pick by "Index": the network's own holder when one was given
        (embedded networks), else the owning holder's module data; null when there is none. */
    snex::ExternalDataHolder* getExternalDataHolder() const;
    void setExternalDataHolder (snex::ExternalDataHolder* h);

    /** Returns once no block that started before the call is still being processed (at once on
        the processing thread itself). Lets a switch of the side that runs wait for the block in
        flight instead of locking the audio thread out. */
    void waitForBlockInFlight() const;

    /** The holder that owns this network (null once it is gone). */
    Holder* getParentHolder() const { return parentHolder.get(); }

    /** The network that embeds this one (its voice handler is shared); null at the top. */
    juce::WeakReference<DspNetwork> parentNetwork;

private:
    friend struct ScopedNodeHolder;

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    NodeBase* createFromValueTreeInternal (bool poly, juce::ValueTree d, bool forceCreate, int depth);
    void sortNodesInSignalOrder();
    void sortNodesInSignalOrderOrDefer();
    /** The ids of the current holder's nodes and of the network. */
    std::unordered_set<juce::String> getTakenIds() const;
    /** The first id from the id's base and trailing number up that is not taken. */
    static juce::String findFreeId (const juce::String& id, const std::unordered_set<juce::String>& taken);
    void checkRootId();

    int sortDeferrals = 0;
    bool sortPending = false;

    juce::ValueTree data;
    juce::WeakReference<Holder> parentHolder;
    mivo::ReadWriteSpinLock ownLock;
    const bool polyphonic;
    juce::String networkId;

    std::vector<std::function<bool()>> postInitFunctions;
    PrepareSpecs currentSpecs;
    double preparedSampleRate = 0.0;
    std::atomic<bool> initialised { false };
    snex::Types::PolyHandler polyHandler;

    std::atomic<int> pendingModulationFlag { 0 };
    std::atomic<float> pendingModulationValue { 0.0f };

    NodeErrorHandler errorHandler;
    juce::UndoManager undoManager { 30000, 30 };
    bool undoEnabled = false;

    struct TransactionTimer : public juce::Timer
    {
        explicit TransactionTimer (juce::UndoManager& um) : undoManager (um) {}
        void timerCallback() override { undoManager.beginNewTransaction(); }
        juce::UndoManager& undoManager;
    };

    /** Tells the selection listeners after a change, once per burst. */
    struct SelectionUpdater : public juce::AsyncUpdater
    {
        explicit SelectionUpdater (DspNetwork& n) : network (n) {}
        ~SelectionUpdater() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        DspNetwork& network;
        juce::Array<juce::WeakReference<SelectionListener>> listeners;
    };

    TransactionTimer transactionTimer { undoManager };
    juce::Array<NodeBase::WeakPtr> selection;
    SelectionUpdater selectionUpdater { *this };
    void selectionChangedInternal();

    bool forwardControls = true;

    std::atomic<int> blocksInFlight { 0 };
    std::atomic<uint32_t> blocksDone { 0 };
    std::atomic<juce::Thread::ThreadID> processingThread { nullptr };
    juce::WeakReference<snex::ExternalDataHolder> externalDataHolder;

    juce::OwnedArray<NodeFactory> factories;
    juce::WeakReference<NodeBase::Holder> redirectingHolder;
    juce::String lastCreationError;
    ProjectNodeHolder projectNodeHolder { *this };
    NetworkParameterHandler networkParameterHandler;
    std::unique_ptr<FaustManager> faustManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetwork)
    JUCE_DECLARE_NON_COPYABLE (DspNetwork)
};
} // namespace scriptnode
