#pragma once

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/network/NodeProperty.h"

#include <atomic>
#include <vector>

namespace scriptnode::parameter
{
/** A run-time sized list of outputs: "NumParameters" of the node sets how many "SwitchTarget"
    entries its "SwitchTargets" has, and each output is a connection source of its own.

    The audio thread sends through call(); the message thread rebuilds the outputs off-line and
    swaps the whole list under a list-level write lock (the audio thread try-reads and skips a
    value while the swap runs), then frees the old outputs. lastValues is sized on the message
    thread, so call() never allocates.
*/
class dynamic_list
{
public:
    /** One output: its "Connections" list and the holder the list's callback is installed in. */
    class MultiOutputSlot : public ConnectionSourceManager
    {
    public:
        MultiOutputSlot (NodeBase* node, juce::ValueTree switchTarget);
        ~MultiOutputSlot() override;

        void updateTargetCallback() override;

        juce::ValueTree getSwitchTarget() const { return switchTarget; }
        NodeBase* getParentNode() const { return parentNode.get(); }
        dynamic_base_holder& getHolder() noexcept { return *holder; }

    private:
        juce::ValueTree switchTarget;
        juce::WeakReference<NodeBase> parentNode;
        juce::ReferenceCountedObjectPtr<dynamic_base_holder> holder { new dynamic_base_holder() };

        JUCE_DECLARE_WEAK_REFERENCEABLE (MultiOutputSlot)
    };

    /** The most outputs a list keeps values for. */
    static constexpr int maxOutputs = 128;

    dynamic_list();
    ~dynamic_list();

    /** Binds to the node's "SwitchTargets" (created when missing) and "NumParameters", drops an old
        "ModulationTargets" and builds the outputs; retried once after the network is complete when
        some targets do not exist yet. */
    void initialise (NodeBase* node);

    /** Audio thread: records the value and sends it through output index. */
    void call (int index, double value);

    template <int I>
    void call (double value) { call (I, value); }

    int countOutputs() const;
    MultiOutputSlot* getOutput (int index) const;
    double getLastValue (int index) const;

    /** Message thread: writes "NumParameters" through the undo manager and builds that many
        outputs. */
    void setNumParameters (int n, juce::UndoManager* um);

    /** Rebuilds every output from the tree; false when an output's targets do not exist yet. */
    bool rebuildOutputs();

    juce::ValueTree getSwitchTargetTree() const { return switchTargetTree; }

private:
    using OutputList = std::vector<std::unique_ptr<MultiOutputSlot>>;

    void onNumParametersChanged (int n);

    mivo::valuetree::ChildListener switchTargetListener;
    NodePropertyT<int> numParameters { "NumParameters", 0 };
    bool rebuilding = false;
    juce::ValueTree switchTargetTree;
    NodeBase* parentNode = nullptr;

    // Sized on the message thread only; the audio thread writes entries below the size.
    std::unique_ptr<std::atomic<double>[]> lastValues;
    std::atomic<int> numLastValues { 0 };

    std::unique_ptr<OutputList> outputs;
    mutable mivo::ReadWriteSpinLock outputLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_list)
};
} // namespace scriptnode::parameter
