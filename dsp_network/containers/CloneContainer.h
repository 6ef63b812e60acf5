#pragma once

#include "dsp_network/containers/ContainerHelpers.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/SpecChecks.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <atomic>

namespace scriptnode
{
class Parameter;

/** Holds identical copies of one structure ("clones") and keeps them identical: a property or
    connection change in one clone is repeated at the same place in every other clone. It runs
    the first "NumClones" clones one after the other ("Serial"), or each on its own copy of the
    block, adding their outputs to the input ("Parallel", fed with silence) or replacing it
    ("Copy", fed with the input).
*/
class CloneNode : public SerialNode
{
public:
    /** Told when the number of active clones changes. */
    struct CloneCountListener
    {
        virtual ~CloneCountListener() = default;
        virtual void numClonesChanged (int newNumClones) = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (CloneCountListener)
    };

    enum ProcessType
    {
        Serial = 0,
        Parallel = 1,
        Copy = 2
    };

    /** The most clones whose values and display state are kept. */
    static constexpr int maxClones = 128;

    CloneNode (DspNetwork* n, juce::ValueTree d);
    ~CloneNode() override;

    static juce::Identifier getStaticId() { return "clone"; }
    juce::String getNodeDescription() const override { return "An array of equal nodes with dynamic resizing"; }
    juce::uint32 getContainerColour() const override { return 0xff949494; }

    /** Binds the listeners and creates the fixed parameters and, when there is none, the first clone. */
    void initialise();

    bool hasFixedParameters() const override { return true; }
    juce::Array<parameter::description> createInternalParameterList() override;

    void setNumClones (double value);
    void setSplitSignal (double value);

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float*, int) override {}
    void reset() override;
    void handleMivoEvent (mivo::MivoEvent& e) override;

    int getNumActiveClones() const noexcept { return numClones.load(); }
    /** All clones, active or not. */
    int getTotalNumClones() const { return nodeTree.getChildWithName (GraphIds::Nodes).getNumChildren(); }
    int getProcessType() const noexcept { return processType; }
    /** The float capacity of the work and the saved-input buffer. */
    std::pair<int, int> getBufferSizes() const noexcept { return { workBuffer.capacity, savedInput.capacity }; }

    void addNumClonesListener (CloneCountListener* l);
    void removeNumClonesListener (CloneCountListener* l);

    bool isCloneShown (int index) const;

    /** The index of the clone that holds the node; -1 when no clone container lies above it. */
    static int getCloneIndexOfNode (NodeBase* n);
    /** The child indices from this container's "Nodes" tree down to the tree; empty when outside. */
    juce::Array<int> getIndexPath (const juce::ValueTree& v) const;
    static juce::ValueTree followIndexPath (juce::ValueTree start, const juce::Array<int>& path);

    /** The trees at the same place in every clone, in clone order (invalid where a clone lacks it). */
    struct EquivalentTreeList
    {
        EquivalentTreeList (CloneNode& c, juce::ValueTree source, bool skipSource);

        /** The parameter whose tree is the given one, in the node and the containers below it. */
        static Parameter* getParameterForTree (const juce::ValueTree& tree, NodeBase* node);

        CloneNode& cloneNode;
        juce::ValueTree source;
        juce::Array<int> path;
        juce::Array<juce::ValueTree> trees;
    };

    /** Sent with this node whenever the structure of a clone changed. */
    mivo::LambdaBroadcaster<NodeBase*> cloneChangeBroadcaster;

private:
    class TreeWatcher;

    /** Calls f with each active clone under the try-read of the clone lock (nothing while a
        writer on another thread holds it). */
    template <typename F>
    void forEachActiveClone (F&& f);

    void updateNumClonesMaximum();
    void checkClones (bool wasAdded);
    void syncProperty (juce::ValueTree& t, const juce::Identifier& id);
    void syncConnections (juce::ValueTree& parent, juce::ValueTree& child, int index, bool wasAdded);
    void updateDisplayedClones();
    void applyProcessType (bool force);
    static bool hasSameStructure (const juce::ValueTree& a, const juce::ValueTree& b);

    // The processing state: guarded against the audio thread by its own lock.
    mivo::ReadWriteSpinLock cloneLock;
    std::atomic<int> numClones { 1 };
    int processType = Copy;
    std::atomic<int> requestedProcessType { Copy };
    PrepareSpecs cloneSpecs;
    ScratchBuffer workBuffer, savedInput;
    juce::Array<juce::WeakReference<CloneCountListener>> countListeners;

    juce::BigInteger displayedClones;
    juce::CachedValue<bool> showClones;
    std::unique_ptr<TreeWatcher> watcher;
    juce::Array<juce::Identifier> syncingIds;
    bool connectionSyncActive = false;
    DeferredReprepare processTypeChange;
};
} // namespace scriptnode
