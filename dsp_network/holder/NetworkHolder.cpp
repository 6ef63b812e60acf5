/*
 * Owns the networks of a holder and tracks which one is active. getOrCreate() and
 * restoreNetworks() build a network first and then publish it under the message thread hold;
 * addEmbeddedNetwork() keeps those that run inside another network. saveNetworks() writes the list
 * that restoreNetworks() reads. networkLock guards changes of the active pointer and the emptying
 * of the list.
 */
#include "dsp_network/network/DspNetwork.h"

#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode
{
namespace
{
const juce::Identifier networksId = mivo::IdentifierTable::get("Networks");
const juce::Identifier chainPath = mivo::IdentifierTable::get("container.chain");
} // namespace

DspNetwork::Holder::~Holder()
{
    // Cleared first, so that a network destroyed below finds null instead of a holder that is
    // going away.
    masterReference.clear();

    // Networks keep a weak reference to their holder; release them while it still resolves to null.
    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (networkLock);
        activeNetwork = nullptr;
        debuggedNetwork = nullptr;
    }

    networks.clear();
    embeddedNetworks.clear();
}

DspNetwork* DspNetwork::Holder::getOrCreate (const juce::String& id)
{
    for (auto* n : networks)
    {
        if (n->getValueTree()[GraphIds::ID].toString() == id)
        {
            setActiveNetwork (n);
            return n;
        }
    }

    // For the id "lead" this gives a Network "lead" holding a container.chain Node "lead". The
    // child matters on restore, where a childless tree is taken for a reference to a stored
    // network.
    juce::ValueTree tree (GraphIds::Network);
    tree.setProperty (GraphIds::ID, id, nullptr);

    juce::ValueTree rootTree (GraphIds::Node);
    rootTree.setProperty (GraphIds::FactoryPath, chainPath.toString(), nullptr);
    rootTree.setProperty (GraphIds::ID, id, nullptr);
    tree.addChild (rootTree, -1, nullptr);

    // The tree is the network's alone: it is built without holding the message thread.
    DspNetwork::Ptr n = new DspNetwork (holderController, this, std::move (tree), isPolyphonic());

    if (auto* r = voiceKiller.get())
        n->setVoiceResetter (r);

    {
        // The message thread lists and shows the holder's networks: it waits only for this.
        ScopedMessageThreadHold hold;
        networks.add (n);
        setActiveNetwork (n.get());
    }

    // The raw pointer stays valid after n goes, because the list holds its own reference.
    return n.get();
}

juce::StringArray DspNetwork::Holder::getIdList() const
{
    juce::StringArray ids;

    for (auto* n : networks)
        ids.add (n->getId());

    return ids;
}

void DspNetwork::Holder::setActiveNetwork (DspNetwork* n)
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl (networkLock);
    activeNetwork = n;
}

DspNetwork* DspNetwork::Holder::getActiveNetwork() const
{
    if (auto* n = activeNetwork.get())
        return n;

    return debuggedNetwork.get();
}

void DspNetwork::Holder::clearAllNetworks()
{
    // Takes over the list by a swap, so the write lock is not held while the networks are
    // destroyed.
    juce::ReferenceCountedArray<DspNetwork> old;

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (networkLock);
        old.swapWith (networks);
        activeNetwork = nullptr;
    }

    // The networks die here, outside the lock.
    old.clear();
}

juce::ValueTree DspNetwork::Holder::getStoredNetworkTree (const juce::String& id) const
{
    auto* mc = holderController;

    if (mc == nullptr)
        return {};

    // A current expansion decides alone: its answer is returned even if invalid, and the project
    // is not asked.
    if (auto* eh = mc->getExpansionHandlerIfCreated())
        if (auto* e = eh->getCurrentExpansion())
            return e->getEmbeddedNetwork (id);

    return mc->getProjectHandler().getEmbeddedNetwork (id);
}

void DspNetwork::Holder::restoreNetworks (const juce::ValueTree& state)
{
    auto list = state.getChildWithName (networksId);

    // A state without the list leaves the current networks alone, while an empty list clears them.
    if (! list.isValid())
        return;

    clearAllNetworks();

    for (auto child : list)
    {
        auto tree = child;

        // An id the product does not store keeps its reference: a network without a root node.
        if (tree.getNumChildren() == 0)
            if (auto stored = getStoredNetworkTree (child[GraphIds::ID].toString()); stored.isValid())
                tree = stored;

        // A ValueTree is a shared handle: without the copy, edits in the network would reach the
        // state or the stored tree.
        DspNetwork::Ptr n = new DspNetwork (holderController, this, tree.createCopy(), isPolyphonic());

        if (auto* r = voiceKiller.get())
            if (n->isPolyphonic())
                if (auto* ph = getPolyHandler (n.get()))
                    ph->setVoiceResetter (r);

        // Built without holding the message thread (the copy is the network's alone), handed over under it.
        ScopedMessageThreadHold hold;
        networks.add (n);
        // Runs for each child, so the last network in the list ends up active.
        setActiveNetwork (n.get());
    }
}

void DspNetwork::Holder::saveNetworks (juce::ValueTree& state) const
{
    if (networks.isEmpty())
        return;

    juce::ValueTree list (networksId);

    // A tree can have only one parent, so the list gets copies, which later edits don't touch.
    for (auto* n : networks)
        list.addChild (n->getValueTree().createCopy(), -1, nullptr);

    state.addChild (list, -1, nullptr);
}

// These networks stay out of the networks list, so they are neither listed, saved nor made active
// here. Controller and polyphony come from the parent, and the tree is passed on without a copy.
DspNetwork* DspNetwork::Holder::addEmbeddedNetwork (DspNetwork* parent, const juce::ValueTree& networkTree,
                                                    snex::ExternalDataHolder* data)
{
    if (parent == nullptr)
        return nullptr;

    DspNetwork::Ptr n = new DspNetwork (parent->getMainController(), this, networkTree, parent->isPolyphonic());
    n->setExternalDataHolder (data);
    n->parentNetwork = parent;
    embeddedNetworks.add (n);
    return n.get();
}

void DspNetwork::Holder::setVoiceKiller (snex::Types::VoiceResetter* r)
{
    // A monophonic holder ignores the call. Otherwise the active network gets the resetter now,
    // and voiceKiller keeps it for networks built later.
    if (! isPolyphonic())
        return;

    voiceKiller = r;

    if (auto* n = activeNetwork.get())
        n->setVoiceResetter (r);
}

mivo::ScriptParameterHandler* DspNetwork::Holder::getCurrentNetworkParameterHandler (mivo::ScriptParameterHandler* contentHandler) const
{
    // The network's own handler takes over only while controls are forwarded to its parameters.
    if (auto* n = getActiveNetwork())
        if (n->isForwardingControlsToParameters())
            return n->getCurrentParameterHandler();

    return contentHandler;
}

//==============================================================================
snex::ExternalDataHolder* DspNetwork::getExternalDataHolder() const
{
    if (auto* h = externalDataHolder.get())
        return h;

    // Reached when no data holder is set, as for embedded networks added with null data: they use
    // the one of their holder.
    if (auto* p = parentHolder.get())
        return p->getNetworkDataHolder();

    return nullptr;
}

void DspNetwork::setExternalDataHolder (snex::ExternalDataHolder* h)
{
    externalDataHolder = h;
}
} // namespace scriptnode
