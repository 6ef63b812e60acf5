/*
 * Sends the values of a node's outputs to their connections, with one slot per SwitchTarget entry
 * in the node's tree. call() stores a value as the output's last value, then forwards it if the
 * slot list can be locked at once. Changes to the tree or the output count lead to
 * rebuildOutputs(), which builds new slots, swaps them in under outputLock and replays the last
 * values once the targets are resolved. The stored values and their count are atomic because
 * call() uses them without the lock.
 */
#include "dsp_network/connections/DynamicList.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode::parameter
{
// The base is initialised before the members, so st is still whole when its Connections child is
// looked up and is moved only afterwards.
dynamic_list::MultiOutputSlot::MultiOutputSlot (NodeBase* node, juce::ValueTree st)
    : ConnectionSourceManager (node->getRootNetwork(),
                               st.getOrCreateChildWithName (ConnectionIds::Connections, node->getUndoManager())),
      switchTarget (std::move (st)), parentNode (node)
{
    startListening();
}

dynamic_list::MultiOutputSlot::~MultiOutputSlot()
{
    masterReference.clear();
}

void dynamic_list::MultiOutputSlot::updateTargetCallback()
{
    auto* node = parentNode.get();

    if (node == nullptr)
        return;

    auto list = switchTarget.getOrCreateChildWithName (ConnectionIds::Connections, node->getUndoManager());
    // A null result is installed as well; rebuildOutputs() recognises an unresolved slot by it.
    holder->setParameter (buildTargetCallback (node, list, true));
}

//==============================================================================
dynamic_list::dynamic_list() : lastValues (new std::atomic<double>[maxOutputs])
{
    for (int i = 0; i < maxOutputs; ++i)
        lastValues[(size_t) i].store (0.0);

    outputs = std::make_unique<OutputList>();
}

dynamic_list::~dynamic_list()
{
    masterReference.clear();
    switchTargetListener.setCallback ({}, mivo::valuetree::AsyncMode::Inactive, {});

    std::unique_ptr<OutputList> old;

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (outputLock);
        // Only the pointer moves under the lock; the slots are freed after it is released.
        old = std::move (outputs);
    }
}

void dynamic_list::initialise (NodeBase* node)
{
    parentNode = node;

    auto* um = node->getUndoManager();
    auto nodeTree = node->getValueTree();
    switchTargetTree = nodeTree.getOrCreateChildWithName (ConnectionIds::SwitchTargets, um);

    auto oldTargets = nodeTree.getChildWithName (ConnectionIds::ModulationTargets);

    if (oldTargets.isValid())
        nodeTree.removeChild (oldTargets, um);

    switchTargetListener.setCallback (switchTargetTree, mivo::valuetree::AsyncMode::Synchronous,
                                      [this] (juce::ValueTree, bool)
                                      {
                                          if (! rebuilding)
                                              rebuildOutputs();
                                      });

    numParameters.initialise (node);
    numParameters.changeCallback = [this] (juce::Identifier, juce::var v) { onNumParametersChanged ((int) v); };

    // The stored count decides how many values are kept (the outputs follow the tree).
    numLastValues.store (juce::jlimit (0, maxOutputs, juce::jmax (numParameters.getValue(), switchTargetTree.getNumChildren())));

    // False means that a connection could not be resolved, for example because its target node
    // does not exist yet. The retry builds all slots again.
    if (! rebuildOutputs())
    {
        juce::WeakReference<dynamic_list> safe (this);

        if (auto* network = node->getRootNetwork())
            network->addPostInitFunction ([safe]()
            {
                if (auto* l = safe.get())
                    return l->rebuildOutputs();

                return true;
            });
    }
}

void dynamic_list::call (int index, double value)
{
    // Stored before the lock is tried, so the value survives a failed try. The acquire pairs with
    // the release that publishes a larger count, so new cells are seen zeroed. With a count of 3,
    // index 3 is not stored.
    if (juce::isPositiveAndBelow (index, numLastValues.load (std::memory_order_acquire)))
        lastValues[(size_t) index].store (value, std::memory_order_relaxed);

    // A rebuild swaps the list under the write side: skip this value rather than wait.
    mivo::ReadWriteSpinLock::ScopedTryRead sl (outputLock);

    if (! sl.ok() || outputs == nullptr)
        return;

    // The read lock is held during the call, which keeps the slot from being freed under it.
    if (juce::isPositiveAndBelow (index, (int) outputs->size()))
        (*outputs)[(size_t) index]->getHolder().call (value);
}

int dynamic_list::countOutputs() const
{
    return outputs != nullptr ? (int) outputs->size() : 0;
}

// Takes no lock, and the pointer is good only until the next rebuild, which replaces every slot.
dynamic_list::MultiOutputSlot* dynamic_list::getOutput (int index) const
{
    if (outputs == nullptr || ! juce::isPositiveAndBelow (index, (int) outputs->size()))
        return nullptr;

    return (*outputs)[(size_t) index].get();
}

double dynamic_list::getLastValue (int index) const
{
    if (! juce::isPositiveAndBelow (index, numLastValues.load()))
        return 0.0;

    return lastValues[(size_t) index].load();
}

void dynamic_list::setNumParameters (int n, juce::UndoManager* um)
{
    n = juce::jlimit (0, maxOutputs, n);
    numParameters.storeValue (n, um);
    onNumParametersChanged (n);
}

void dynamic_list::onNumParametersChanged (int n)
{
    // Sized here, on the message thread: call() only ever writes below this size.
    const int wanted = juce::jlimit (0, maxOutputs, juce::jmax (n, numLastValues.load()));

    // The count never shrinks here. Going from 4 outputs to 2 keeps 4 stored values, and growing
    // back to 4 replays the old ones.
    for (int i = numLastValues.load(); i < wanted; ++i)
        lastValues[(size_t) i].store (0.0);

    numLastValues.store (wanted, std::memory_order_release);

    if (parentNode == nullptr)
        return;

    // An undo or redo brings the "SwitchTarget" entries back itself; adding them here as well
    // would double them.
    if (auto* network = parentNode->getRootNetwork())
        if (network->getUndoManager (true) != nullptr && network->getUndoManager (true)->isPerformingUndoRedo())
            return;

    // With 5 entries and n = 3, d is 2 and the last two go; with 1 entry, d is -2 and two are
    // added. Working at the end keeps the connections of the lower outputs.
    const int d = switchTargetTree.getNumChildren() - n;

    if (d == 0)
        return;

    // Keeps the tree listener from rebuilding inside the loops, so that many changes lead to the
    // one rebuild below.
    const juce::ScopedValueSetter<bool> svs (rebuilding, true);
    auto* um = parentNode->getUndoManager();

    if (d > 0)
    {
        for (int i = 0; i < d && switchTargetTree.getNumChildren() > 0; ++i)
            switchTargetTree.removeChild (switchTargetTree.getNumChildren() - 1, um);
    }
    else
    {
        for (int i = 0; i < -d; ++i)
        {
            juce::ValueTree st (ConnectionIds::SwitchTarget);
            st.addChild (juce::ValueTree (ConnectionIds::Connections), -1, nullptr);
            switchTargetTree.addChild (st, -1, um);
        }
    }

    rebuildOutputs();
}

bool dynamic_list::rebuildOutputs()
{
    if (parentNode == nullptr)
        return true;

    // The audio thread never walks a list that changes: the old list is swapped out under the
    // write side and freed outside it (its watchers clear "Automated" of their targets before the
    // new outputs set it again), then the new list is built off-line and swapped in.
    std::unique_ptr<OutputList> old;

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (outputLock);
        old = std::move (outputs);
        outputs = std::make_unique<OutputList>();
    }

    old.reset();

    auto newOutputs = std::make_unique<OutputList>();

    for (auto child : switchTargetTree)
        newOutputs->push_back (std::make_unique<MultiOutputSlot> (parentNode, child));

    if ((int) newOutputs->size() > numLastValues.load())
    {
        const int wanted = juce::jmin (maxOutputs, (int) newOutputs->size());

        for (int i = numLastValues.load(); i < wanted; ++i)
            lastValues[(size_t) i].store (0.0);

        numLastValues.store (wanted, std::memory_order_release);
    }

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (outputLock);
        old = std::move (outputs);
        outputs = std::move (newOutputs);
    }

    old.reset();

    auto* um = parentNode->getUndoManager();

    for (auto& o : *outputs)
    {
        // A slot without connections has no target and is complete. Entries without a target are
        // unresolved, and returning false lets initialise() arrange another try.
        if (o->getHolder().getTarget() == nullptr)
        {
            auto list = o->getSwitchTarget().getOrCreateChildWithName (ConnectionIds::Connections, um);

            if (list.getNumChildren() > 0)
                return false;
        }
    }

    // Brings the new targets up to date, including values that call() could store but not forward
    // during the swap.
    for (int i = 0; i < (int) outputs->size(); ++i)
        (*outputs)[(size_t) i]->getHolder().call (getLastValue (i));

    return true;
}
} // namespace scriptnode::parameter
